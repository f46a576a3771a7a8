#pragma once

#include "DiskCore/DiskSnapshot.h"
#include "DiskCore/DiskSpaceRules.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velto {

/// When the space of a network or FUSE mount is asked for again, and what its last
/// asking says of it.
namespace RemoteProbeRules {

using Clock = std::chrono::steady_clock;

/// One mount's askings so far.
struct Probe {
    /// Set while an asking is under way: at most one per mount, since an asking that hangs
    /// holds its thread until the server answers.
    std::optional<Clock::time_point> askedAt{};
    /// The last asking's answer: absent before the first one ends.
    std::optional<Clock::time_point> answeredAt{};
    std::optional<FileSystemBlocks> figures{};
};

/// How a mount stands at one tick.
enum class Verdict {
    Waiting,       ///< its first asking is under way and within the deadline
    Measured,      ///< its last asking gave figures, and no newer one has hung
    Failed,        ///< its last asking ended without figures
    NotResponding, ///< an asking has been under way for longer than the deadline
};

/// Whether @p probe should be asked again at @p now: not while an asking is under way,
/// at once when it never was, else once @p refresh has passed since its last answer.
bool due(const Probe& probe, Clock::time_point now, Clock::duration refresh);

Verdict verdict(const Probe& probe, Clock::time_point now, Clock::duration deadline);

} // namespace RemoteProbeRules

/// Asks network and FUSE mounts for their space on threads of their own, so that a dead
/// server or a stuck FUSE daemon, whose statvfs blocks for minutes or for ever, never
/// holds up the thread that calls poll(). A mount whose asking is late past the deadline
/// is reported as not responding; no second asking starts for it until the first ends.
class RemoteSpaceProbe {
public:
    using Clock = RemoteProbeRules::Clock;

    struct Timing {
        /// Space changes slowly, and every asking costs a thread.
        Clock::duration refresh = std::chrono::seconds(10);
        Clock::duration deadline = std::chrono::seconds(3);
    };

    /// What the askings have told by one tick.
    struct Outcome {
        /// The last figures of each mount measured, by mount point.
        std::vector<std::pair<std::string, FileSystemBlocks>> figures;
        std::vector<Mount> notResponding;
    };

    RemoteSpaceProbe(DiskSpaceRules::StatFs statFs, Timing timing);
    /// Does not wait for askings under way: they end on their own and are forgotten.
    ~RemoteSpaceProbe();
    RemoteSpaceProbe(const RemoteSpaceProbe&) = delete;
    RemoteSpaceProbe& operator=(const RemoteSpaceProbe&) = delete;

    /// Starts the askings of @p mounts that are due and answers what is known of each at
    /// @p now. Mounts no longer listed are forgotten once their askings have ended.
    Outcome poll(const std::vector<Mount>& mounts, Clock::time_point now);

private:
    struct Shared;

    DiskSpaceRules::StatFs m_statFs;
    Timing m_timing;
    // Shared with the asking threads, which may outlive this object.
    std::shared_ptr<Shared> m_shared;
};

} // namespace velto
