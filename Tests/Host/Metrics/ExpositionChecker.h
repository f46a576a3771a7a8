#pragma once

#include <string>
#include <string_view>

namespace velto::test {

/// Checks @p text line by line against the text exposition format 0.0.4, strictly: names
/// and label names well formed, label values quoted with only \\ \" \n escapes, values
/// that parse, one HELP and one TYPE per family ahead of its samples, a family's samples
/// together, no series twice, a final line feed. Empty when sound, else the first fault
/// and its line.
std::string expositionFault(std::string_view text);

/// What `promtool check metrics` says of @p text and its exit status, or nothing when
/// promtool is not installed.
struct PromtoolVerdict {
    bool ran = false;
    int status = 0;
    std::string output;
};
PromtoolVerdict promtoolCheck(const std::string& text);

} // namespace velto::test
