#pragma once

#include "Support/ColdCaches.h"

#include <CPUCore/CPUMetricsSource.h>
#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace velto::bench {

/// A root folder whose proc/stat, rewritten in place by each advance(), shows a busy
/// share of @p shareOf(call number, from 0) percent since the text before. The folder
/// is in the temporary folder (tmpfs on most systems) and goes with the object.
class StatFolder {
public:
    explicit StatFolder(std::function<unsigned long long(unsigned long long)> shareOf)
        : m_shareOf(std::move(shareOf)) {
        char folder[] = "/tmp/velto-cpu-bench-XXXXXX";
        if (::mkdtemp(folder)) {
            m_root = folder;
            ::mkdir((m_root + "/proc").c_str(), 0755);
            m_fd = ::open((m_root + "/proc/stat").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        }
        advance();
    }
    ~StatFolder() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        if (!m_root.empty()) {
            ::unlink((m_root + "/proc/stat").c_str());
            ::rmdir((m_root + "/proc").c_str());
            ::rmdir(m_root.c_str());
        }
    }
    StatFolder(const StatFolder&) = delete;
    StatFolder& operator=(const StatFolder&) = delete;

    const std::string& root() const { return m_root; }

    /// The next text, written over the last one.
    void advance() {
        const unsigned long long share = m_shareOf(m_calls++);
        m_busy += share;
        m_idle += 100 - share;
        const std::string fields =
            std::to_string(m_busy) + " 0 0 " + std::to_string(m_idle) + " 0 0 0 0 0 0\n";
        const std::string text = "cpu  " + fields + "cpu0 " + fields;
        if (m_fd >= 0 && ::pwrite(m_fd, text.data(), text.size(), 0) >= 0) {
            [[maybe_unused]] const int ignored = ::ftruncate(m_fd, static_cast<off_t>(text.size()));
        }
    }

private:
    std::function<unsigned long long(unsigned long long)> m_shareOf;
    std::string m_root;
    int m_fd = -1;
    unsigned long long m_calls = 0, m_busy = 0, m_idle = 0;
};

/// A proc/stat whose busy share swings between 20% and 70% on every advance(), so each
/// tick publishes a new reading and every view of it redraws.
inline std::unique_ptr<StatFolder> swingingStat() {
    return std::make_unique<StatFolder>(
        [](unsigned long long n) { return n % 2 == 0 ? 20ULL : 70ULL; });
}

/// One CPU metrics tick from swingingStat(), its text written first, with its change
/// notice delivered, after @p caches (when given) pushed the caches out untimed.
inline void cpuTicksFromSwingingStat(benchmark::State& state, ColdCaches* caches) {
    const std::unique_ptr<StatFolder> stat = swingingStat();
    CPUMetricsSource source(stat->root());
    source.start(3600.0);
    for (auto _ : state) {
        if (caches)
            caches->evictUntimed(state);
        stat->advance();
        source.tick();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(source.latest());
    }
}

/// The floor the views' benchmarks are set against. Register it with BENCHMARK.
inline void cpuTickFromSwingingStat(benchmark::State& state) {
    cpuTicksFromSwingingStat(state, nullptr);
}

/// The same from cold caches, the floor of the cold runs. Register it with BENCHMARK.
inline void cpuTickFromSwingingStatColdCaches(benchmark::State& state) {
    ColdCaches caches;
    cpuTicksFromSwingingStat(state, &caches);
}

} // namespace velto::bench
