#pragma once

#include "ProcessCore/DrmClient.h"
#include "ProcessCore/ProcessSample.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto {

/// Walks <root>/proc and reads every user process: its stat, statm and status, its
/// cmdline where the name may be cut, and, when asked, its DRM clients: the fdinfo of
/// each descriptor whose fd/<n> link leads into /dev/dri/. Kernel threads are left out, and so are
/// zombies: a zombie has ended and holds neither memory nor CPU time, only its exit status. A
/// process that ends during the walk is left out without a word.
///
/// The samples and the read buffer are kept between walks, so a warmed walk allocates
/// only for processes that are new to it.
class ProcessTable {
public:
    /// Whether a walk reads each process's descriptors for its DRM clients. Only a GPU
    /// list needs them, and they cost a link read for every open descriptor.
    enum class GpuClients { Skip, Read };

    explicit ProcessTable(std::string rootFolder);

    /// The processes now, in the order the folder lists them; valid until the next walk.
    /// Empty when <root>/proc cannot be listed. With GpuClients::Read each sample's
    /// gpuClients are read too, their engine counters held at the largest value earlier
    /// walks saw for the same client (DrmFdinfoParser::holdLargest).
    const std::vector<ProcessSample>& walk(GpuClients gpu = GpuClients::Skip);

    /// When the last walk began, on the clock DRM engine times are counted on: the wall
    /// time between two walks is what ProcessShare::compute() sets GPU time against.
    std::chrono::steady_clock::time_point lastWalkTime() const { return m_walkTime; }

    /// Files opened by all walks so far, for tests that count what a walk touches.
    std::size_t filesOpened() const { return m_filesOpened; }

private:
    std::optional<std::string_view> read(int procFolder, std::string_view pid,
                                         std::string_view file);
    bool readProcess(int procFolder, std::string_view pid, ProcessSample& sample);
    void readGpuClients(int procFolder, std::string_view pid, ProcessSample& sample);
    void holdLargest(std::vector<DrmClient>& clients);

    std::string m_procFolder;
    std::vector<char> m_buffer;
    std::string m_path;
    std::string m_fdinfoName;
    std::vector<int> m_descriptors;
    std::vector<ProcessSample> m_samples;
    std::size_t m_count = 0;
    std::size_t m_filesOpened = 0;
    std::chrono::steady_clock::time_point m_walkTime{};
    std::uint64_t m_pageSize;
    // Every client the last GPU walk saw, by key, with the counters it showed.
    std::vector<DrmClient> m_heldClients;
    std::vector<DrmClient> m_seenClients;
};

} // namespace velto
