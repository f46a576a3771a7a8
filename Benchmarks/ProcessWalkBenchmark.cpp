// One walk of a /proc of 500 processes against the floor under it: opening, reading to
// the end and closing the same files, by paths known in advance. The tree is made up in a
// temporary folder so that every machine walks the same number of processes; every tenth
// name fills the 15 characters of comm, so the walk reads its command line too.
#include "ProcessCore/ProcessTable.h"
#include "Support/BareFileRead.h"
#include "Support/RatioRun.h"

#include <array>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kBare = "BM_BareProcessFileReads";
constexpr const char* kWalk = "BM_ProcessWalk";
constexpr int kRepetitions = 5;
constexpr int kProcesses = 500;

struct Fixture {
    std::string root;
    std::vector<std::string> files;
    std::vector<std::string> folders;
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
        f.folders.push_back(proc);
        for (int pid = 1000; pid < 1000 + kProcesses; ++pid) {
            const bool cut = pid % 10 == 0;
            const std::string comm = cut ? "gnome-character" : "worker-" + std::to_string(pid);
            const std::string dir = proc + '/' + std::to_string(pid);
            ::mkdir(dir.c_str(), 0755);
            f.folders.push_back(dir);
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
    const Fixture& f = fixture();
    for (const std::string& dir : f.folders) {
        for (const char* file : {"/stat", "/statm", "/status", "/cmdline"}) {
            ::unlink((dir + file).c_str());
        }
    }
    for (auto it = f.folders.rbegin(); it != f.folders.rend(); ++it) {
        ::rmdir(it->c_str());
    }
    if (!f.root.empty()) {
        ::rmdir(f.root.c_str());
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

} // namespace

int main(int argc, char** argv) {
    const int result = velto::bench::runAndPrintRatios(
        argc, argv, kBare, {{kWalk, "process walk (500) / bare reads of its files"}});
    removeFixture();
    return result;
}
