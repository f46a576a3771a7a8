// What one GPU reading costs against the floor under it: listing /sys/class/drm, which
// every walk does before it reads a card. Prints the ratio of the medians on its own
// line, then the same pair over a made-up tree with two cards, for machines whose
// /sys/class/drm is missing or has no card with a counter; then one tick of a laptop
// whose Intel iGPU is measured from its DRM clients' fdinfo (Tests/fixtures/drm, with a
// made-up /proc of 200 processes) against reading the same files and nothing else.
#include "GPUCore/GPUMetricsSource.h"
#include "Support/BareFileRead.h"
#include "Support/MedianReporter.h"
#include "Support/RatioRun.h"

#include <QCoreApplication>
#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kList = "BM_ListDrmClass";
constexpr const char* kWalk = "BM_GPUWalk";
constexpr const char* kFixtureList = "BM_ListFixtureDrmClass";
constexpr const char* kFixtureWalk = "BM_GPUWalkFixture";
constexpr const char* kClientsFloor = "BM_ReadCardAndClientFiles";
constexpr const char* kClientsTick = "BM_GPUTickFromClients";
constexpr const char* kClientsScan = "BM_DrmClientScan";
// The ratio compares medians, which a busy machine disturbs far less than single runs.
constexpr int kRepetitions = 5;

// Two cards as a laptop with a discrete GPU has them: the first without a counter,
// the second reporting, each with a connector beside it.
std::string& fixtureRoot() {
    static std::string root = [] {
        char folder[] = "/tmp/velto-gpu-bench-XXXXXX";
        if (!::mkdtemp(folder)) {
            return std::string();
        }
        const std::string drm = std::string(folder) + "/sys/class/drm";
        for (const std::string& path :
             {std::string(folder) + "/sys", std::string(folder) + "/sys/class", drm, drm + "/card0",
              drm + "/card0/device", drm + "/card0-eDP-1", drm + "/card1", drm + "/card1/device",
              drm + "/card1-DP-1", drm + "/renderD128", drm + "/renderD129"}) {
            ::mkdir(path.c_str(), 0755);
        }
        std::ofstream(drm + "/card1/device/gpu_busy_percent") << "20\n";
        return std::string(folder);
    }();
    return root;
}

void listFolder(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        std::size_t entries = 0;
        // A missing folder is what such a machine's walk meets too: the open attempt is
        // the floor then.
        if (DIR* folder = ::opendir(path.c_str())) {
            while (const dirent* entry = ::readdir(folder)) {
                benchmark::DoNotOptimize(entry);
                ++entries;
            }
            ::closedir(folder);
        }
        benchmark::DoNotOptimize(entries);
    }
}

// One timer tick of a running source: the cards, then NVIDIA's library where the
// cards report nothing, and the snapshot published.
void walk(benchmark::State& state, const std::string& rootFolder) {
    velto::GPUMetricsSource source(rootFolder);
    // Never fires within the run: the benchmark drives the ticks.
    source.start(3600.0);
    for (auto _ : state) {
        source.tick();
        benchmark::DoNotOptimize(source.latest());
    }
}

void BM_ListDrmClass(benchmark::State& state) {
    listFolder(state, "/sys/class/drm");
}
BENCHMARK(BM_ListDrmClass)->Repetitions(kRepetitions);

void BM_GPUWalk(benchmark::State& state) {
    walk(state, "/");
}
BENCHMARK(BM_GPUWalk)->Repetitions(kRepetitions);

void BM_ListFixtureDrmClass(benchmark::State& state) {
    listFolder(state, fixtureRoot() + "/sys/class/drm");
}
BENCHMARK(BM_ListFixtureDrmClass)->Repetitions(kRepetitions);

void BM_GPUWalkFixture(benchmark::State& state) {
    walk(state, fixtureRoot());
}
BENCHMARK(BM_GPUWalkFixture)->Repetitions(kRepetitions);

// The laptop of Tests/fixtures/drm/intel-amd-laptop with a /proc of 200 processes, each
// with a dozen descriptors on sockets and files; three hold the iGPU's and the dGPU's DRM
// clients on four descriptors (one client on two).
constexpr int kProcesses = 200;
constexpr int kOtherDescriptors = 12;

std::string fdinfoText(const char* fixture) {
    std::ifstream file(std::string(VELTO_DRM_FIXTURES) + "/fdinfo/" + fixture);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The fdinfo files a tick reads, and the card files.
struct ClientsTree {
    std::string root;
    std::vector<std::string> fdinfo;
};

ClientsTree& clientsTree() {
    static ClientsTree tree = [] {
        ClientsTree made;
        char folder[] = "/tmp/velto-gpu-clients-bench-XXXXXX";
        if (!::mkdtemp(folder)) {
            return made;
        }
        made.root = folder;
        namespace fs = std::filesystem;
        fs::copy(std::string(VELTO_DRM_FIXTURES) + "/intel-amd-laptop", made.root,
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        const auto descriptor = [&](int pid, int fd, const std::string& target,
                                    const std::string& text) {
            const std::string process = made.root + "/proc/" + std::to_string(pid);
            fs::create_directories(process + "/fd");
            fs::create_directories(process + "/fdinfo");
            fs::create_symlink(target, process + "/fd/" + std::to_string(fd));
            std::ofstream(process + "/fdinfo/" + std::to_string(fd)) << text;
            if (target.starts_with("/dev/dri/")) {
                made.fdinfo.push_back(process + "/fdinfo/" + std::to_string(fd));
            }
        };
        for (int pid = 1000; pid < 1000 + kProcesses; ++pid) {
            for (int fd = 0; fd < kOtherDescriptors; ++fd) {
                descriptor(pid, fd, "socket:[" + std::to_string(pid * 100 + fd) + "]",
                           "pos:\t0\nflags:\t02\nmnt_id:\t9\nino:\t1\n");
            }
        }
        descriptor(1000, 20, "/dev/dri/renderD128", fdinfoText("i915-game-a.txt"));
        descriptor(1000, 21, "/dev/dri/card0", fdinfoText("i915-game-a.txt"));
        descriptor(1001, 20, "/dev/dri/renderD128", fdinfoText("i915-compositor-a.txt"));
        descriptor(1002, 20, "/dev/dri/renderD129", fdinfoText("amdgpu-game-a.txt"));
        return made;
    }();
    return tree;
}

// The floor: the files a tick reads, each read once, and nothing else. The class folder
// stays open and is listed again from its start, as the reader keeps it.
void BM_ReadCardAndClientFiles(benchmark::State& state) {
    const ClientsTree& tree = clientsTree();
    static std::array<char, 1 << 16> buffer;
    const std::string drm = tree.root + "/sys/class/drm";
    DIR* folder = ::opendir(drm.c_str());
    if (!folder) {
        state.SkipWithError("no fixture tree");
        return;
    }
    const int at = ::dirfd(folder);
    const auto readAt = [&](const char* path) {
        const int fd = ::openat(at, path, O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            // To the end, as a reader must to know it has all of the file.
            while (::read(fd, buffer.data(), buffer.size()) > 0) {
            }
            ::close(fd);
        }
    };
    char target[256];
    for (auto _ : state) {
        ::rewinddir(folder);
        while (const dirent* entry = ::readdir(folder)) {
            benchmark::DoNotOptimize(entry);
        }
        // The iGPU: no counter, so its driver and PCI slot; the dGPU: its counter, its
        // driver and its video memory.
        readAt("card0/device/gpu_busy_percent");
        benchmark::DoNotOptimize(::readlinkat(at, "card0/device/driver", target, sizeof target));
        benchmark::DoNotOptimize(::readlinkat(at, "card0/device", target, sizeof target));
        readAt("card1/device/gpu_busy_percent");
        benchmark::DoNotOptimize(::readlinkat(at, "card1/device/driver", target, sizeof target));
        readAt("card1/device/mem_info_vram_used");
        readAt("card1/device/mem_info_vram_total");
        for (const std::string& path : tree.fdinfo) {
            benchmark::DoNotOptimize(velto::bench::bareRead(path.c_str(), buffer));
        }
    }
    ::closedir(folder);
}
BENCHMARK(BM_ReadCardAndClientFiles)->Repetitions(kRepetitions);

// One tick between two scans for clients: the cards, the remembered clients' fdinfo, the
// per-device sums and the snapshot published. The clock moves a nanosecond a call, so
// every tick has an interval to measure and no rescan falls within the run.
void BM_GPUTickFromClients(benchmark::State& state) {
    const ClientsTree& tree = clientsTree();
    std::chrono::steady_clock::time_point now{std::chrono::seconds(1)};
    velto::GPUMetricsSource source(tree.root, "/nonexistent/libnvidia-ml.so.1",
                                   [&now] { return now += std::chrono::nanoseconds(1); });
    source.start(3600.0); // the first reading scans /proc
    for (auto _ : state) {
        source.tick();
        benchmark::DoNotOptimize(source.latest());
    }
    if (source.clientWalk().scanCount() != 1 || source.latest()->accelerators.size() != 2) {
        state.SkipWithError("the tick did not measure the iGPU from its clients");
    }
}
BENCHMARK(BM_GPUTickFromClients)->Repetitions(kRepetitions);

// What a tick would cost if it looked at every descriptor of every process, as the scan
// every DrmClientWalk::kRescanPeriod does: the saving of remembering the descriptors.
void BM_DrmClientScan(benchmark::State& state) {
    velto::DrmClientWalk walk(clientsTree().root);
    for (auto _ : state) {
        walk.reset();
        benchmark::DoNotOptimize(walk.read().clients.size());
    }
}
BENCHMARK(BM_DrmClientScan)->Repetitions(kRepetitions);

using RecordingReporter = velto::bench::MedianReporter;

bool printRatio(const RecordingReporter& reporter, const char* walkName, const char* listName,
                const char* label) {
    const double list = reporter.median(listName);
    const double walkTime = reporter.median(walkName);
    if (list <= 0.0 || walkTime <= 0.0) {
        std::printf("%s: not measured\n", label);
        return false;
    }
    std::printf("%s: %.2fx\n", label, walkTime / list);
    return true;
}

void removeFixture() {
    const std::string& root = fixtureRoot();
    if (root.empty()) {
        return;
    }
    const std::string drm = root + "/sys/class/drm";
    std::remove((drm + "/card1/device/gpu_busy_percent").c_str());
    for (const char* sub : {"/card0/device", "/card0", "/card0-eDP-1", "/card1/device", "/card1",
                            "/card1-DP-1", "/renderD128", "/renderD129"}) {
        ::rmdir((drm + sub).c_str());
    }
    ::rmdir(drm.c_str());
    ::rmdir((root + "/sys/class").c_str());
    ::rmdir((root + "/sys").c_str());
    ::rmdir(root.c_str());
}

} // namespace

int main(int argc, char** argv) {
    // The source's timer needs the main thread's event loop to exist, not to run.
    QCoreApplication app(argc, argv);
    if (!velto::bench::initializeInterleaved(argc, argv)) {
        return 1;
    }
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const bool measured = printRatio(reporter, kWalk, kList, "gpu walk / listing /sys/class/drm");
    printRatio(reporter, kFixtureWalk, kFixtureList, "gpu walk / listing, two-card tree");
    const bool clientsMeasured = printRatio(reporter, kClientsTick, kClientsFloor,
                                            "gpu tick from DRM clients / reading the same files");
    printRatio(reporter, kClientsScan, kClientsTick,
               "scan of every process's descriptors / gpu tick from DRM clients");
    removeFixture();
    if (!clientsTree().root.empty()) {
        std::filesystem::remove_all(clientsTree().root);
    }
    return measured && clientsMeasured ? 0 : 1;
}
