// One walk of a /proc of 500 processes against the floor under it: opening, reading to
// the end and closing the same files, by paths known in advance. The tree is made up in a
// temporary folder so that every machine walks the same number of processes; every tenth
// name fills the 15 characters of comm, so the walk reads its command line too.
//
// The walk with DRM clients runs over the same tree, where every process has eight
// descriptors (terminal, socket, pipe, file, eventfd) and every tenth two more on a render
// node, one client between them. Its floor adds what it cannot do without: listing each
// fd folder, reading each link, and reading the fdinfo of the render node's descriptors.
#include "ProcessCore/DrmFdinfoParser.h"
#include "ProcessCore/ProcessTable.h"
#include "Support/BareFileRead.h"
#include "Support/RatioRun.h"

#include <array>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kBare = "BM_BareProcessFileReads";
constexpr const char* kWalk = "BM_ProcessWalk";
constexpr const char* kBareGpu = "BM_BareProcessFileAndDescriptorReads";
constexpr const char* kGpuWalk = "BM_ProcessWalkWithDrmClients";
constexpr int kRepetitions = 5;
constexpr int kProcesses = 500;

struct Fixture {
    std::string root;
    std::vector<std::string> files;
    std::vector<std::string> fdFolders;
};

std::string statLine(int pid, const std::string& comm) {
    return std::to_string(pid) + " (" + comm + ") S 1 " + std::to_string(pid) + ' ' +
           std::to_string(pid) + " 0 -1 4194560 2200 0 14 0 " + std::to_string(pid * 3) + ' ' +
           std::to_string(pid) + " 0 0 20 0 4 0 " + std::to_string(1000 + pid) +
           " 231000064 3300 18446744073709551615 1 1 0 0 0 0 0 4096 0 0 0 0 17 1 0 0 0 0 0\n";
}

std::string statusText(int pid, const std::string& comm) {
    std::string text = "Name:\t" + comm + "\nUmask:\t0022\nState:\tS (sleeping)\nTgid:\t" +
                       std::to_string(pid) + "\nNgid:\t0\nPid:\t" + std::to_string(pid) +
                       "\nPPid:\t1\nTracerPid:\t0\nUid:\t1000\t1000\t1000\t1000\n"
                       "Gid:\t1000\t1000\t1000\t1000\nFDSize:\t64\nGroups:\t24 27 1000\n";
    // The rest of a real status file, which the kernel prints in full on every read.
    for (const char* line :
         {"VmPeak:\t  225596 kB", "VmSize:\t  225596 kB", "VmRSS:\t   13200 kB",
          "RssAnon:\t    4000 kB", "Threads:\t4", "SigQ:\t0/63390", "CapEff:\t0000000000000000",
          "Cpus_allowed_list:\t0-1", "voluntary_ctxt_switches:\t150"}) {
        text += line;
        text += '\n';
    }
    return text;
}

std::string drmFdinfo(int fd, int pid) {
    return "pos:\t0\nflags:\t02100002\nmnt_id:\t25\nino:\t" + std::to_string(fd) +
           "\ndrm-driver:\ti915\ndrm-pdev:\t0000:00:02.0\ndrm-client-id:\t" + std::to_string(pid) +
           "\ndrm-engine-render:\t" + std::to_string(pid * 1000003LL) +
           " ns\ndrm-engine-copy:\t0 ns\ndrm-engine-video:\t0 ns\n"
           "drm-engine-capacity-video:\t2\ndrm-engine-video-enhance:\t0 ns\n";
}

// Descriptors as a desktop process holds them, and the render node's two for every tenth.
void writeDescriptors(const std::string& dir, int pid) {
    const std::string fd = dir + "/fd";
    const std::string info = dir + "/fdinfo";
    ::mkdir(fd.c_str(), 0755);
    ::mkdir(info.c_str(), 0755);
    std::vector<std::string> targets{"/dev/pts/0",
                                     "/dev/pts/0",
                                     "/dev/pts/0",
                                     "socket:[" + std::to_string(40000 + pid) + "]",
                                     "pipe:[" + std::to_string(50000 + pid) + "]",
                                     "/home/user/.cache/fontconfig/cache-8",
                                     "anon_inode:[eventfd]",
                                     "/dev/null"};
    if (pid % 10 == 0) {
        targets.insert(targets.end(), 2, "/dev/dri/renderD128");
    }
    for (std::size_t n = 0; n < targets.size(); ++n) {
        const std::string name = std::to_string(n);
        if (::symlink(targets[n].c_str(), (fd + '/' + name).c_str()) != 0) {
            continue;
        }
        const bool drm = velto::DrmFdinfoParser::isDrmDevicePath(targets[n]);
        std::ofstream(info + '/' + name)
            << (drm ? drmFdinfo(static_cast<int>(n), pid) : "pos:\t0\nflags:\t02\nmnt_id:\t25\n");
    }
}

const Fixture& fixture() {
    static const Fixture made = [] {
        Fixture f;
        char folder[] = "/tmp/velto-process-bench-XXXXXX";
        if (!::mkdtemp(folder)) {
            return f;
        }
        f.root = folder;
        const std::string proc = f.root + "/proc";
        ::mkdir(proc.c_str(), 0755);
        for (int pid = 1000; pid < 1000 + kProcesses; ++pid) {
            const bool cut = pid % 10 == 0;
            const std::string comm = cut ? "gnome-character" : "worker-" + std::to_string(pid);
            const std::string dir = proc + '/' + std::to_string(pid);
            ::mkdir(dir.c_str(), 0755);
            writeDescriptors(dir, pid);
            f.fdFolders.push_back(dir + "/fd");
            std::ofstream(dir + "/stat") << statLine(pid, comm);
            std::ofstream(dir + "/statm") << "56400 3300 1800 12 0 9000 0\n";
            std::ofstream(dir + "/status") << statusText(pid, comm);
            std::ofstream(dir + "/cmdline") << std::string("/usr/bin/gnome-characters\0--x\0", 31);
            for (const char* file : {"/stat", "/statm", "/status"}) {
                f.files.push_back(dir + file);
            }
            if (cut) {
                f.files.push_back(dir + "/cmdline");
            }
        }
        return f;
    }();
    return made;
}

void removeFixture() {
    if (!fixture().root.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(fixture().root, ignored);
    }
}

void BM_BareProcessFileReads(benchmark::State& state) {
    static std::array<char, 1 << 16> buffer;
    const Fixture& f = fixture();
    for (auto _ : state) {
        long long total = 0;
        for (const std::string& path : f.files) {
            total += velto::bench::bareRead(path.c_str(), buffer);
        }
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_BareProcessFileReads)->Repetitions(kRepetitions);

void BM_ProcessWalk(benchmark::State& state) {
    velto::ProcessTable table(fixture().root);
    if (table.walk().size() != static_cast<std::size_t>(kProcesses)) {
        state.SkipWithError("the fixture tree did not give 500 processes");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.walk().data());
    }
}
BENCHMARK(BM_ProcessWalk)->Repetitions(kRepetitions);

// The floor of the walk with clients: the same files, and each fd folder listed, each of
// its links read and the render node's fdinfo read, knowing the rest in advance.
void BM_BareProcessFileAndDescriptorReads(benchmark::State& state) {
    static std::array<char, 1 << 16> buffer;
    const Fixture& f = fixture();
    char target[64];
    for (auto _ : state) {
        long long total = 0;
        for (const std::string& path : f.files) {
            total += velto::bench::bareRead(path.c_str(), buffer);
        }
        for (const std::string& folder : f.fdFolders) {
            DIR* fds = ::opendir(folder.c_str());
            if (fds == nullptr) {
                continue;
            }
            while (const dirent* entry = ::readdir(fds)) {
                if (entry->d_name[0] == '.') {
                    continue;
                }
                const ssize_t length =
                    ::readlinkat(::dirfd(fds), entry->d_name, target, sizeof target);
                total += length;
                if (length > 9 && target[5] == 'd' && target[6] == 'r' && target[7] == 'i') {
                    const std::string info =
                        folder.substr(0, folder.size() - 2) + "fdinfo/" + entry->d_name;
                    total += velto::bench::bareRead(info.c_str(), buffer);
                }
            }
            ::closedir(fds);
        }
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_BareProcessFileAndDescriptorReads)->Repetitions(kRepetitions);

void BM_ProcessWalkWithDrmClients(benchmark::State& state) {
    velto::ProcessTable table(fixture().root);
    constexpr auto kRead = velto::ProcessTable::GpuClients::Read;
    std::size_t clients = 0;
    for (const velto::ProcessSample& sample : table.walk(kRead)) {
        clients += sample.gpuClients.size();
    }
    if (clients != static_cast<std::size_t>(kProcesses / 10)) {
        state.SkipWithError("the fixture tree did not give one client to every tenth process");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.walk(kRead).data());
    }
}
BENCHMARK(BM_ProcessWalkWithDrmClients)->Repetitions(kRepetitions);

} // namespace

int main(int argc, char** argv) {
    const int result = velto::bench::runAndPrintRatios(
        argc, argv, kBare,
        {{kWalk, "process walk (500) / bare reads of its files"},
         {kGpuWalk, "process walk with DRM clients (500) / bare reads of its files and links",
          kBareGpu},
         {kGpuWalk, "process walk with DRM clients (500) / process walk without", kWalk}});
    removeFixture();
    return result;
}
