#include "Metrics/OwnCost.h"

#include <charconv>

namespace velto::OwnCost {

namespace {

/// The whole number at the start of @p text after blanks, and moves past it.
std::optional<std::uint64_t> takeNumber(std::string_view& text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end == text.data())
        return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    // A number must end at a separator, never run into other characters.
    if (!text.empty() && text.front() != ' ' && text.front() != '\t' && text.front() != '\n')
        return std::nullopt;
    return number;
}

} // namespace

std::optional<double> residentBytes(std::string_view statm, long pageBytes) {
    if (pageBytes <= 0)
        return std::nullopt;
    if (!takeNumber(statm))
        return std::nullopt;
    const std::optional<std::uint64_t> resident = takeNumber(statm);
    if (!resident)
        return std::nullopt;
    return static_cast<double>(*resident) * static_cast<double>(pageBytes);
}

} // namespace velto::OwnCost
