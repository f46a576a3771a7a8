#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <sys/types.h>

namespace velto::ProcessStatParser {

/// The fields of one /proc/<pid>/stat line that the process list uses.
struct ProcessStat {
    pid_t pid = 0;
    /// The comm field without its parentheses; it may hold spaces and parentheses itself.
    std::string_view name;
    char state = '?';
    pid_t parentPid = 0;
    std::uint64_t flags = 0;
    std::uint64_t userTicks = 0;
    std::uint64_t systemTicks = 0;
    std::uint64_t startTime = 0;
};

/// The kernel's PF_KTHREAD flag in the stat line's flags field.
inline constexpr std::uint64_t kKernelThreadFlag = 0x00200000;
/// The longest comm the kernel keeps; a longer name is cut to this length.
inline constexpr std::size_t kCommLength = 15;

/// Parses one stat line. The name runs from the first '(' to the last ')', since a
/// process chooses its own name. Absent when the line is cut short or a field is not a
/// number.
std::optional<ProcessStat> parseStat(std::string_view line);

/// A kernel thread: flagged as one, or kthreadd (pid 2) and its children.
bool isKernelThread(const ProcessStat& stat);

/// The resident size in bytes from a /proc/<pid>/statm text (its second field, in pages
/// of @p pageSize bytes); absent when the text is not one.
std::optional<std::uint64_t> parseResidentBytes(std::string_view statm, std::uint64_t pageSize);

/// The real user id from the "Uid:" line of a /proc/<pid>/status text.
std::optional<uid_t> parseRealUid(std::string_view status);

/// Whether @p comm may be a cut-off name, which the command line can complete.
bool mayBeCut(std::string_view comm);

/// The name to show: @p comm, or the base name of the command line's first word when
/// @p comm fills all 15 characters and begins that base name. @p commandLine is the
/// NUL-separated /proc/<pid>/cmdline text.
std::string_view displayName(std::string_view comm, std::string_view commandLine);

} // namespace velto::ProcessStatParser
