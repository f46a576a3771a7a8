#pragma once

#include "GaugeKit/ProcFileReader.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velto {

/// Where a gauge takes the text of one reading from: a file, kept open between
/// readings, or a function that tests give in its place.
class ProcText {
public:
    /// Returns the text of one reading, or nothing when it cannot be read.
    using Reader = std::function<std::optional<std::string>()>;

    explicit ProcText(std::string path);
    explicit ProcText(Reader reader);

    /// The text of one reading, valid until the next call; absent when it cannot be read.
    std::optional<std::string_view> read();

private:
    std::optional<ProcFileReader> m_file;
    Reader m_reader;
    std::string m_readerText;
};

} // namespace velto
