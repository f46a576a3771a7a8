#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

/// Splitting the kernel's line-per-record texts, shared by the disk gauge's parsers.
namespace velto::TextFields {

/// Splits off the next field of @p rest, fields being separated by runs of any of
/// @p blanks; empty when none is left.
inline std::string_view nextField(std::string_view& rest, std::string_view blanks) {
    const std::size_t start = rest.find_first_not_of(blanks);
    if (start == std::string_view::npos) {
        rest = {};
        return {};
    }
    rest.remove_prefix(start);
    const std::size_t end = rest.find_first_of(blanks);
    const std::string_view field = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    return field;
}

/// What @p parseLine gives for each line of @p text (without its newline), in order,
/// leaving out the lines it gives nothing for.
template <typename ParseLine>
auto parseLines(std::string_view text, ParseLine parseLine)
    -> std::vector<typename std::invoke_result_t<ParseLine, std::string_view>::value_type> {
    std::vector<typename std::invoke_result_t<ParseLine, std::string_view>::value_type> records;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (auto record = parseLine(text.substr(0, end))) {
            records.push_back(std::move(*record));
        }
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    return records;
}

} // namespace velto::TextFields
