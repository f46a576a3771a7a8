/*
 * A ReadingKey is held as a head, a middle and a tail rather than one built string, and matches
 * compares it piece by piece against a stored key. ReadingListWriter refills an existing list in
 * place, slot by slot. It rewrites a key or label only when the new one differs, and appends a
 * slot only when the list runs out. finish drops any slots left over from a longer previous list.
 */
#include <VeltoPluginKit/ReadingListWriter.h>
#include <charconv>
#include <cstring>

namespace velto {

// A whole key is treated as a head with an empty tail.
ReadingKey::ReadingKey(const char* whole) : ReadingKey(whole, "") {}

ReadingKey::ReadingKey(const char* head, const char* tail)
    : m_head(head, static_cast<qsizetype>(std::strlen(head))),
      m_tail(tail, static_cast<qsizetype>(std::strlen(tail))) {}

ReadingKey ReadingKey::indexed(const char* head, std::size_t index, const char* tail) {
    ReadingKey key(head, tail);
    const auto written = std::to_chars(key.m_digits, key.m_digits + sizeof key.m_digits, index);
    // The middle's length is the number of digits written. For example, index 12 gives 2.
    key.m_digitCount = static_cast<std::size_t>(written.ptr - key.m_digits);
    return key;
}

ReadingKey ReadingKey::named(const char* head, QAnyStringView name, const char* tail) {
    ReadingKey key(head, tail);
    key.m_name = name;
    return key;
}

QAnyStringView ReadingKey::middle() const {
    // Built on each call, so that a copied key never points into another one's digits.
    if (m_digitCount > 0) {
        return QLatin1StringView(m_digits, static_cast<qsizetype>(m_digitCount));
    }
    return m_name;
}

bool ReadingKey::matches(QStringView key) const {
    const qsizetype fixed = m_head.size() + m_tail.size();
    // For example, with head "sensors." and an empty tail, the key "sensors.nvme.temp1" leaves
    // "nvme.temp1" to be compared with the middle.
    if (key.size() < fixed || !key.startsWith(m_head) || !key.endsWith(m_tail)) {
        return false;
    }
    return QAnyStringView::equal(key.sliced(m_head.size(), key.size() - fixed), middle());
}

QString ReadingKey::text() const {
    QString text = middle().toString();
    text.prepend(m_head);
    text.append(m_tail);
    return text;
}

ReadingListWriter::ReadingListWriter(ReadingList& list) : m_list(list) {}

void ReadingListWriter::add(const ReadingKey& key, const QString& label, double value,
                            ReadingUnit unit, double maximum) {
    Reading& reading = next(key, value, unit, maximum);
    // The label is reassigned only when it differs from the one already stored in the slot.
    if (reading.label != label) {
        reading.label = label;
    }
}

Reading& ReadingListWriter::next(const ReadingKey& key, double value, ReadingUnit unit,
                                 double maximum) {
    // A new slot is added only once every existing slot has been reused in this pass.
    if (m_count == m_list.size()) {
        m_list.emplace_back();
    }
    Reading& reading = m_list[m_count++];
    // The key string is rebuilt only when the slot held a different key.
    m_keyIsNew = !key.matches(reading.key);
    if (m_keyIsNew) {
        reading.key = key.text();
    }
    reading.value = value;
    reading.unit = unit;
    reading.maximum = maximum;
    return reading;
}

// Must be called after the last add; otherwise readings from a longer earlier pass stay at the end
// of the list.
void ReadingListWriter::finish() {
    m_list.resize(m_count);
}

} // namespace velto
