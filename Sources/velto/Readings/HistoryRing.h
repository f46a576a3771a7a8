#pragma once

#include <array>
#include <cstddef>

namespace velto {

/// One sample of a reading: when it was taken, in seconds on the steady clock, and its
/// value (NaN where the reading could not be read then).
struct HistorySample {
    double time = 0.0;
    double value = 0.0;
};

/**
 * The last kCapacity samples of one reading, oldest first. Its storage is part of the
 * object, so appending never allocates; once full, each new sample replaces the oldest.
 */
class HistoryRing {
public:
    static constexpr std::size_t kCapacity = 600;

    void append(HistorySample sample) {
        m_samples[(m_first + m_count) % kCapacity] = sample;
        if (m_count < kCapacity) {
            ++m_count;
        } else {
            m_first = (m_first + 1) % kCapacity;
        }
    }

    std::size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    /// The sample @p index places after the oldest; @p index must be below size().
    const HistorySample& operator[](std::size_t index) const {
        return m_samples[(m_first + index) % kCapacity];
    }
    /// The newest sample; the ring must not be empty.
    const HistorySample& newest() const { return (*this)[m_count - 1]; }

private:
    std::array<HistorySample, kCapacity> m_samples{};
    std::size_t m_first = 0;
    std::size_t m_count = 0;
};

} // namespace velto
