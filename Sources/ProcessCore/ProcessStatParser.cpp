/*
 * Parses the /proc texts a process list needs: the stat line, statm, the status Uid line, and a
 * display name from comm and cmdline. Parsing walks a string_view forward field by field without
 * copying. Each returned name therefore views the text passed in and lives only as long as it
 * does.
 */
#include "ProcessCore/ProcessStatParser.h"

#include <charconv>
#include <limits>

namespace velto::ProcessStatParser {
namespace {

// Reads the next space-separated unsigned field of @p rest into @p value.
bool nextNumber(std::string_view& rest, std::uint64_t& value) {
    while (!rest.empty() && rest.front() == ' ') {
        rest.remove_prefix(1);
    }
    const char* begin = rest.data();
    const char* end = begin + rest.size();
    const auto [stop, error] = std::from_chars(begin, end, value);
    // A number must end at the text's end, a space or a newline. An empty field fails in
    // from_chars, and a field like 12x fails here. Only the digits are consumed.
    if (error != std::errc{} || (stop != end && *stop != ' ' && *stop != '\n')) {
        return false;
    }
    rest.remove_prefix(static_cast<std::size_t>(stop - begin));
    return true;
}

// Signed fields (tty, tpgid, nice...) that the list does not use: skipped over.
bool skipField(std::string_view& rest) {
    while (!rest.empty() && rest.front() == ' ') {
        rest.remove_prefix(1);
    }
    const std::size_t end = rest.find_first_of(" \n");
    // end == 0 means a newline right after the spaces, an empty field.
    if (rest.empty() || end == 0) {
        return false;
    }
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    return true;
}

bool skipFields(std::string_view& rest, int count) {
    for (int i = 0; i < count; ++i) {
        if (!skipField(rest)) {
            return false;
        }
    }
    return true;
}

// Checked before the value is narrowed to pid_t.
bool fitsPid(std::uint64_t value) {
    return value <= static_cast<std::uint64_t>(std::numeric_limits<pid_t>::max());
}

} // namespace

std::optional<ProcessStat> parseStat(std::string_view line) {
    const std::size_t open = line.find('(');
    // The last ')' is used, so the name "a) b" in "7 (a) b) S ..." is read whole.
    const std::size_t close = line.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
        return std::nullopt;
    }
    ProcessStat stat;
    std::uint64_t value = 0;
    std::string_view head = line.substr(0, open);
    if (!nextNumber(head, value) || !fitsPid(value)) {
        return std::nullopt;
    }
    stat.pid = static_cast<pid_t>(value);
    stat.name = line.substr(open + 1, close - open - 1);

    std::string_view rest = line.substr(close + 1);
    // After the name come a space, the one-character state and a space.
    if (rest.size() < 3 || rest[0] != ' ' || rest[2] != ' ') {
        return std::nullopt;
    }
    stat.state = rest[1];
    // Leaves the space before ppid, which nextNumber skips.
    rest.remove_prefix(2);
    // Fields 4 (ppid) to 22 (starttime), counted as proc(5) counts them.
    if (!nextNumber(rest, value) || !fitsPid(value)) {
        return std::nullopt;
    }
    stat.parentPid = static_cast<pid_t>(value);
    // Skips 5–8 (pgrp to tpgid) and reads 9 (flags). Skips 10–13 (fault counts) and reads 14
    // (utime) and 15 (stime). Skips 16–21 and reads 22 (starttime); later fields are not looked
    // at.
    if (!skipFields(rest, 4) || !nextNumber(rest, stat.flags) || !skipFields(rest, 4) ||
        !nextNumber(rest, stat.userTicks) || !nextNumber(rest, stat.systemTicks) ||
        !skipFields(rest, 6) || !nextNumber(rest, stat.startTime)) {
        return std::nullopt;
    }
    return stat;
}

bool isKernelThread(const ProcessStat& stat) {
    return (stat.flags & kKernelThreadFlag) != 0 || stat.pid == 2 || stat.parentPid == 2;
}

std::optional<std::uint64_t> parseResidentBytes(std::string_view statm, std::uint64_t pageSize) {
    std::uint64_t size = 0;
    std::uint64_t resident = 0;
    if (!nextNumber(statm, size) || !nextNumber(statm, resident)) {
        return std::nullopt;
    }
    // Guards the product against overflow; a page size of 0 gives 0 bytes. Example: 2560 pages of
    // 4096 bytes give 10485760.
    if (pageSize != 0 && resident > std::numeric_limits<std::uint64_t>::max() / pageSize) {
        return std::nullopt;
    }
    return resident * pageSize;
}

std::optional<uid_t> parseRealUid(std::string_view status) {
    constexpr std::string_view kKey = "Uid:";
    std::size_t at = 0;
    while (at < status.size()) {
        std::size_t end = status.find('\n', at);
        if (end == std::string_view::npos) {
            end = status.size();
        }
        std::string_view line = status.substr(at, end - at);
        // The first number after "Uid:" is the real id, followed by the effective, saved and
        // filesystem ids. Only the first Uid line counts.
        if (line.starts_with(kKey)) {
            line.remove_prefix(kKey.size());
            while (!line.empty() && (line.front() == '\t' || line.front() == ' ')) {
                line.remove_prefix(1);
            }
            std::uint64_t uid = 0;
            const auto [stop, error] = std::from_chars(line.data(), line.data() + line.size(), uid);
            if (error != std::errc{} || uid > std::numeric_limits<uid_t>::max() ||
                (stop != line.data() + line.size() && *stop != '\t' && *stop != ' ')) {
                return std::nullopt;
            }
            return static_cast<uid_t>(uid);
        }
        at = end + 1;
    }
    return std::nullopt;
}

bool mayBeCut(std::string_view comm) {
    // Exactly 15 characters: the kernel cuts longer names there, so a name of that length may be
    // the start of a longer one.
    return comm.size() == kCommLength;
}

std::string_view displayName(std::string_view comm, std::string_view commandLine) {
    if (!mayBeCut(comm)) {
        return comm;
    }
    std::string_view first = commandLine.substr(0, commandLine.find('\0'));
    const std::size_t slash = first.rfind('/');
    if (slash != std::string_view::npos) {
        first.remove_prefix(slash + 1);
    }
    // Example: comm "abcdefghijklmno" with cmdline "/opt/x/abcdefghijklmnopq\0-v" gives
    // "abcdefghijklmnopq", a view into commandLine. A base name that does not start with comm
    // keeps comm.
    return first.size() > comm.size() && first.starts_with(comm) ? first : comm;
}

} // namespace velto::ProcessStatParser
