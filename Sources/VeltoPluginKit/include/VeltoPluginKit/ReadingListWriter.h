#pragma once

#include <QAnyStringView>
#include <QString>
#include <QStringView>
#include <VeltoPluginKit/GaugeReadings.h>
#include <VeltoPluginKit/VeltoPluginKitExport.h>
#include <concepts>
#include <cstddef>
#include <limits>
#include <utility>

namespace velto {

/**
 * A reading's key in up to three parts, compared with a key already in a list without
 * building it: a fixed head, then an index or a name, then a fixed tail.
 *
 * @code
 * ReadingKey("cpu.total");
 * ReadingKey::indexed("cpu.core.", 3);                 // "cpu.core.3"
 * ReadingKey::indexed("gpu.", 0, ".utilization");      // "gpu.0.utilization"
 * ReadingKey::named("network.rx.", QUtf8StringView(name));
 * @endcode
 *
 * The texts it is given must outlive it; heads and tails are ASCII.
 */
class VELTOPLUGINKIT_EXPORT ReadingKey {
public:
    /// A key with no varying part.
    ReadingKey(const char* whole);
    static ReadingKey indexed(const char* head, std::size_t index, const char* tail = "");
    static ReadingKey named(const char* head, QAnyStringView name, const char* tail = "");

    /// Whether @p key is this key's text; allocates nothing.
    bool matches(QStringView key) const;
    QString text() const;

private:
    ReadingKey(const char* head, const char* tail);
    QAnyStringView middle() const;

    QLatin1StringView m_head;
    QLatin1StringView m_tail;
    QAnyStringView m_name;
    // The index in decimal; m_digitCount is 0 for a named or whole key.
    char m_digits[std::numeric_limits<std::size_t>::digits10 + 1] = {};
    std::size_t m_digitCount = 0;
};

/**
 * Writes a gauge's readings, in order, over the list that held the last ones. A reading
 * whose place in the list already holds its key keeps that key's and label's text, so
 * that a tick with the same set of readings as the last allocates nothing; a new key in
 * a place makes its texts once.
 */
class VELTOPLUGINKIT_EXPORT ReadingListWriter {
public:
    static constexpr double kNoMaximum = std::numeric_limits<double>::quiet_NaN();

    /// Writes over @p list from its start; finish() drops what was not written again.
    explicit ReadingListWriter(ReadingList& list);

    /// The next reading, labelled @p label (compared, and replaced only when it differs).
    void add(const ReadingKey& key, const QString& label, double value, ReadingUnit unit,
             double maximum = kNoMaximum);
    /// The next reading, whose label @p makeLabel makes only when the key is new in this
    /// place: for labels that follow from the key ("Core 4" for "cpu.core.3").
    template <std::invocable MakeLabel>
    void add(const ReadingKey& key, MakeLabel&& makeLabel, double value, ReadingUnit unit,
             double maximum = kNoMaximum) {
        Reading& reading = next(key, value, unit, maximum);
        if (m_keyIsNew) {
            reading.label = std::forward<MakeLabel>(makeLabel)();
        }
    }

    /// Ends the list after the last reading written.
    void finish();

private:
    /// The reading in the next place, with @p key and the figures set; m_keyIsNew says
    /// whether the place held another key.
    Reading& next(const ReadingKey& key, double value, ReadingUnit unit, double maximum);

    ReadingList& m_list;
    std::size_t m_count = 0;
    bool m_keyIsNew = false;
};

} // namespace velto
