/*
 * Gives the text of one reading from a ProcFileReader on a path or from a supplied function,
 * whichever constructor set; the file is used when present. A function's result is moved into
 * m_readerText, so the returned view stays valid until the next read.
 */
#include "GaugeKit/ProcText.h"

#include <utility>

namespace velto {

ProcText::ProcText(std::string path) : m_file(std::in_place, std::move(path)) {}

ProcText::ProcText(Reader reader) : m_reader(std::move(reader)) {}

std::optional<std::string_view> ProcText::read() {
    if (m_file) {
        return m_file->read();
    }
    if (!m_reader) {
        return std::nullopt;
    }
    std::optional<std::string> text = m_reader();
    if (!text) {
        return std::nullopt;
    }
    m_readerText = std::move(*text);
    return std::string_view(m_readerText);
}

} // namespace velto
