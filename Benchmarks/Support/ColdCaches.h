#pragma once

#include <benchmark/benchmark.h>
#include <cstddef>
#include <vector>

namespace velto::bench {

/**
 * Pushes what the last piece of work left in the processor's caches out of
 * them, as a second of other processes' work does to an app that wakes once a
 * second: every line of a buffer larger than the per-core caches is written.
 */
class ColdCaches {
public:
    static constexpr std::size_t kBytes = std::size_t{16} << 20;
    static constexpr std::size_t kLine = 64;

    /// Evicts with @p state's timing paused, so only the work after it is timed.
    void evictUntimed(benchmark::State& state) {
        state.PauseTiming();
        evict();
        state.ResumeTiming();
    }

private:
    void evict() {
        for (std::size_t at = 0; at < m_buffer.size(); at += kLine)
            ++m_buffer[at];
        // The writes must happen, though nothing reads them.
        benchmark::DoNotOptimize(m_buffer.data());
        benchmark::ClobberMemory();
    }

    std::vector<unsigned char> m_buffer = std::vector<unsigned char>(kBytes);
};

} // namespace velto::bench
