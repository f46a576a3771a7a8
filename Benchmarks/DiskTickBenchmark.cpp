// What one disk sample costs against the floor under it: reading /proc/self/mountinfo and
// /proc/diskstats once from files already open and one statvfs of each local file system
// the gauge shows, as the source does. Prints the ratio of the medians on its own line.
#include "DiskCore/DiskMetricsSource.h"
#include "DiskCore/MountInfoRules.h"
#include "Support/RatioRun.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <string>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kBare = "BM_BareDiskReads";
constexpr const char* kTick = "BM_DiskMetricsTick";
constexpr int kRepetitions = 5;

// Reads all of @p fd from its start into @p buffer; the length read.
std::size_t readAll(int fd, std::vector<char>& buffer) {
    std::size_t length = 0;
    for (;;) {
        if (length == buffer.size()) {
            buffer.resize(buffer.size() * 2);
        }
        const ssize_t got =
            ::pread(fd, buffer.data() + length, buffer.size() - length, static_cast<off_t>(length));
        if (got <= 0) {
            break;
        }
        length += static_cast<std::size_t>(got);
    }
    benchmark::DoNotOptimize(length);
    return length;
}

void BM_BareDiskReads(benchmark::State& state) {
    const int mountInfo = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    const int diskStats = ::open("/proc/diskstats", O_RDONLY | O_CLOEXEC);
    if (mountInfo < 0 || diskStats < 0) {
        state.SkipWithError("no mountinfo or diskstats");
        return;
    }
    std::vector<char> buffer(64 * 1024);
    const std::size_t length = readAll(mountInfo, buffer);
    std::vector<std::string> points;
    for (const velto::Mount& mount : velto::MountInfoRules::fileSystemsToShow(
             velto::MountInfoRules::parse(std::string_view(buffer.data(), length)))) {
        if (mount.kind == velto::MountKind::Local) {
            points.push_back(mount.mountPoint);
        }
    }
    struct statvfs figures {};
    for (auto _ : state) {
        readAll(mountInfo, buffer);
        readAll(diskStats, buffer);
        for (const std::string& point : points) {
            benchmark::DoNotOptimize(::statvfs(point.c_str(), &figures));
        }
        benchmark::DoNotOptimize(figures);
    }
    ::close(mountInfo);
    ::close(diskStats);
}
BENCHMARK(BM_BareDiskReads)->Repetitions(kRepetitions);

// One timer tick of a running source: both files read, the mounts parsed again only
// when mountinfo changed, the local file systems measured, rates and readings' figures.
void BM_DiskMetricsTick(benchmark::State& state) {
    velto::DiskMetricsSource source;
    source.start(3600.0); // never fires within the run; start() reads once
    if (!source.latest()) {
        state.SkipWithError("nothing read");
        return;
    }
    for (auto _ : state) {
        source.tick();
        benchmark::DoNotOptimize(source.latest());
    }
}
BENCHMARK(BM_DiskMetricsTick)->Repetitions(kRepetitions);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return velto::bench::runAndPrintRatio(argc, argv, kTick, kBare,
                                          "disk tick / bare mountinfo, diskstats and statvfs");
}
