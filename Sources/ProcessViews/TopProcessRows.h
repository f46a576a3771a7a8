#pragma once

#include "ProcessCore/ProcessSample.h"
#include "ProcessCore/ProcessShare.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace velto {

/// What a list of top processes is ordered by.
enum class ProcessRanking {
    Cpu,    ///< share of the machine's CPU time over the last interval
    Memory, ///< resident memory
    Gpu,    ///< share of the busiest GPU engine over the last interval
};

/// One row of a list of top processes, as it is shown.
struct TopProcessRow {
    ProcessKey key;
    QString name;
    /// The owner's name, empty for a process of the current user.
    QString user;
    /// The share ("12%") or the amount ("1.5 GiB").
    QString value;
    bool ownProcess = false;

    friend bool operator==(const TopProcessRow&, const TopProcessRow&) = default;
};

namespace TopProcessRows {

/// How many processes a list shows.
inline constexpr std::size_t kCount = 5;

/// A CPU or GPU share as a percentage: one decimal below 10 % ("0.4%", "9.5%"), whole above
/// ("12%", "100%"), "—" when not known yet. Shares above 1 are shown as 100 %.
QString share(std::optional<double> fraction);

/// Whether a walk that read DRM clients found GPU time per process: some process it could
/// look into holds a client with an engine that counts its time or its cycles.
bool gpuTimeReadable(const std::vector<ProcessSample>& samples);

/// The @p ranking's top kCount of @p rows, keeping @p previousOrder where the figures
/// barely changed (ProcessShare's hysteresis).
std::vector<ProcessKey> order(ProcessRanking ranking, const std::vector<ProcessShareRow>& rows,
                              const std::vector<ProcessKey>& previousOrder);

/// The rows of @p order, each from its entry in @p rows (a key without one is left out).
/// The user is named, by @p userName, only for processes not of @p currentUser.
std::vector<TopProcessRow> rows(ProcessRanking ranking, const std::vector<ProcessShareRow>& rows,
                                const std::vector<ProcessKey>& order, uid_t currentUser,
                                const std::function<QString(uid_t)>& userName);

} // namespace TopProcessRows
} // namespace velto
