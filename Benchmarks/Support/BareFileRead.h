#pragma once

#include <array>
#include <benchmark/benchmark.h>
#include <cstddef>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace velto::bench {

/// Opens @p path, reads it to the end into @p buffer and closes it, as a /proc file is
/// read afresh each time; the bytes read, or -1 when it cannot be opened.
inline long long bareRead(const char* path, std::array<char, 1 << 16>& buffer) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    long long total = 0;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got <= 0) {
            break;
        }
        total += got;
    }
    ::close(fd);
    return total;
}

/// The floor under a gauge's tick: opening, reading to the end and closing @p path on
/// every iteration, as a /proc file is filled in by the kernel on every read.
inline void bareFileReads(benchmark::State& state, const char* path) {
    static std::array<char, 1 << 16> buffer;
    for (auto _ : state) {
        const long long total = bareRead(path, buffer);
        if (total < 0) {
            state.SkipWithError((std::string("cannot open ") + path).c_str());
            break;
        }
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(buffer.data());
    }
}

/// The floor under a gauge that keeps its small files open: one read of each of @p fds
/// from its start on every iteration, as sysfs answers afresh each time. Closes them at
/// the end; a run without a file is skipped, saying @p none.
inline void keptFileReads(benchmark::State& state, const std::vector<int>& fds, const char* none) {
    if (fds.empty()) {
        state.SkipWithError(none);
        return;
    }
    char text[64];
    for (auto _ : state) {
        for (const int fd : fds) {
            benchmark::DoNotOptimize(::pread(fd, text, sizeof text, 0));
        }
        benchmark::DoNotOptimize(text);
    }
    for (const int fd : fds) {
        ::close(fd);
    }
}

} // namespace velto::bench
