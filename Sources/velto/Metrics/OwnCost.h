#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

/**
 * What velto itself costs, from what the kernel and the tick ledger report.
 * Pure: no Qt, no state.
 */
namespace velto::OwnCost {

/**
 * The resident memory in bytes from the text of /proc/self/statm (sizes in pages:
 * total, resident, shared, ...) and the page size; absent when the text does not start
 * with two whole numbers or the page size is not positive.
 */
std::optional<double> residentBytes(std::string_view statm, long pageBytes);

/// One reading of an account's running total: when, and the nanoseconds so far.
struct TickSample {
    double seconds = 0;
    std::int64_t nanoseconds = 0;
};

/**
 * The nanoseconds spent over the @p window seconds before the newest of @p samples
 * (oldest first): the newest total less the newest total taken at least @p window
 * before it. With less history than that, the oldest total stands in, so a plug-in
 * loaded half a minute ago shows what it spent in that half minute. 0 with fewer than
 * two samples; never negative.
 */
template <typename Samples> std::int64_t spentOver(const Samples& samples, double window) {
    const std::size_t count = samples.size();
    if (count < 2)
        return 0;
    const TickSample& newest = samples[count - 1];
    std::size_t base = 0;
    for (std::size_t i = count - 1; i-- > 0;)
        if (newest.seconds - samples[i].seconds >= window) {
            base = i;
            break;
        }
    const std::int64_t spent = newest.nanoseconds - samples[base].nanoseconds;
    return spent > 0 ? spent : 0;
}

/**
 * The last N samples of one account, oldest first through operator[]: a fixed ring that
 * overwrites its oldest sample once full.
 */
template <std::size_t N> class TickRing {
public:
    void push(TickSample sample) {
        m_samples[(m_first + m_count) % N] = sample;
        if (m_count < N)
            ++m_count;
        else
            m_first = (m_first + 1) % N;
    }
    std::size_t size() const { return m_count; }
    const TickSample& operator[](std::size_t i) const { return m_samples[(m_first + i) % N]; }

private:
    std::array<TickSample, N> m_samples{};
    std::size_t m_first = 0;
    std::size_t m_count = 0;
};

} // namespace velto::OwnCost
