#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velto::test {

/// A FUSE file system served by this process that holds every statfs request unanswered
/// until release(): what a dead server's share or a stuck FUSE daemon looks like to
/// statvfs. It is mounted in a mount namespace of the calling thread's own, so no other
/// process on the machine ever meets it; mounting needs root and /dev/fuse, and error()
/// says why when they are missing. A request held for ten seconds fails with EIO, so that
/// a caller that waits for it on the test's own thread fails the test rather than hangs it.
class StuckFuseMount {
public:
    StuckFuseMount();
    /// Ends the connection, which fails any statvfs still held, and unmounts.
    ~StuckFuseMount();
    StuckFuseMount(const StuckFuseMount&) = delete;
    StuckFuseMount& operator=(const StuckFuseMount&) = delete;

    bool mounted() const { return m_fuse >= 0; }
    const std::string& error() const { return m_error; }
    const std::string& mountPoint() const { return m_mountPoint; }

    /// Waits until a statfs request has reached the file system; false after @p timeout.
    bool waitForStatfs(std::chrono::milliseconds timeout);
    /// Answers the statfs requests held and all later ones with @p blocks of 4 KiB, of
    /// which @p freeBlocks are free.
    void release(std::uint64_t blocks, std::uint64_t freeBlocks);

private:
    void serve();
    void failHeldPastTheirTime();
    void answerStatfs(std::uint64_t unique);
    void reply(std::uint64_t unique, int error, const void* body, std::size_t size);

    std::string m_mountPoint;
    std::string m_error;
    int m_fuse = -1;
    int m_wake = -1;
    std::thread m_server;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::uint64_t> m_held;
    std::chrono::steady_clock::time_point m_heldSince{};
    bool m_statfsSeen = false;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> m_answer;
};

} // namespace velto::test
