#pragma once

#include "ProcessCore/ProcessSample.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto {

/// Walks <root>/proc and reads every user process: its stat, statm and status, and its
/// cmdline where the name may be cut. Kernel threads are left out, and so are zombies:
/// a zombie has ended and holds neither memory nor CPU time, only its exit status.
/// A process that ends during the walk is left out without a word.
///
/// The samples and the read buffer are kept between walks, so a warmed walk allocates
/// only for processes that are new to it.
class ProcessTable {
public:
    explicit ProcessTable(std::string rootFolder);

    /// The processes now, in the order the folder lists them; valid until the next walk.
    /// Empty when <root>/proc cannot be listed.
    const std::vector<ProcessSample>& walk();

    /// Files opened by all walks so far, for tests that count what a walk touches.
    std::size_t filesOpened() const { return m_filesOpened; }

private:
    std::optional<std::string_view> read(int procFolder, std::string_view pid,
                                         std::string_view file);
    bool readProcess(int procFolder, std::string_view pid, ProcessSample& sample);

    std::string m_procFolder;
    std::vector<char> m_buffer;
    std::string m_path;
    std::vector<ProcessSample> m_samples;
    std::size_t m_count = 0;
    std::size_t m_filesOpened = 0;
    std::uint64_t m_pageSize;
};

} // namespace velto
