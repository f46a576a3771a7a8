/*
 * Turns process shares into the short rows a top-processes list shows. order picks the top kCount
 * keys for the chosen ranking and passes the previous order on to ProcessShare. rows then finds
 * each key again among the same share rows and formats its name, owner and value. share formats
 * CPU and GPU fractions. gpuTimeReadable tells whether a walk produced any GPU time for a GPU list
 * to show.
 */
#include "ProcessViews/TopProcessRows.h"

#include <VeltoPluginKit/ByteCountFormat.h>
#include <algorithm>
#include <cmath>

namespace velto::TopProcessRows {

QString share(std::optional<double> fraction) {
    // An absent fraction, or a NaN or infinite one, shows as an em dash.
    if (!fraction || !std::isfinite(*fraction)) {
        return QStringLiteral("\u2014");
    }
    // Clamping first makes 1.3 print "100%" and a negative fraction "0.0%". Example: 0.0996 gives
    // 9.96, which takes the whole-number branch and prints "10%"; 0.0994 gives "9.9%".
    const double percent = std::clamp(*fraction, 0.0, 1.0) * 100.0;
    // 9.95 and above would print as "10.0%": from there on whole percentages.
    return percent < 9.95 ? QString::asprintf("%.1f%%", percent)
                          : QString::asprintf("%.0f%%", percent);
}

bool gpuTimeReadable(const std::vector<ProcessSample>& samples) {
    return std::any_of(samples.begin(), samples.end(), [](const ProcessSample& sample) {
        // Only samples whose DRM clients were actually read count. An engine counts if it reports
        // busy time or cycles.
        return sample.gpuClientsRead &&
               std::any_of(
                   sample.gpuClients.begin(), sample.gpuClients.end(), [](const DrmClient& client) {
                       return std::any_of(client.engines.begin(), client.engines.end(),
                                          [](const DrmEngineUse& engine) {
                                              return engine.hasBusyTime || engine.countsCycles();
                                          });
                   });
    });
}

std::vector<ProcessKey> order(ProcessRanking ranking, const std::vector<ProcessShareRow>& rows,
                              const std::vector<ProcessKey>& previousOrder) {
    switch (ranking) {
    case ProcessRanking::Memory:
        return ProcessShare::topByMemory(rows, previousOrder, kCount);
    case ProcessRanking::Gpu:
        return ProcessShare::topByGpu(rows, previousOrder, kCount);
    case ProcessRanking::Cpu:
        break;
    }
    // Cpu breaks out to this call, as any value not listed would, so CPU share is the fallback
    // ranking.
    return ProcessShare::topByShare(rows, previousOrder, kCount);
}

std::vector<TopProcessRow> rows(ProcessRanking ranking, const std::vector<ProcessShareRow>& rows,
                                const std::vector<ProcessKey>& order, uid_t currentUser,
                                const std::function<QString(uid_t)>& userName) {
    std::vector<TopProcessRow> result;
    result.reserve(order.size());
    for (const ProcessKey& key : order) {
        // Each key is matched on pid and start time together, so a reused pid never takes another
        // process's figures. The search is linear for each key.
        const auto found = std::find_if(rows.begin(), rows.end(), [&](const ProcessShareRow& row) {
            return row.sample.pid == key.pid && row.sample.startTime == key.startTime;
        });
        // A key missing from rows is skipped, so the result can be shorter than order.
        if (found == rows.end()) {
            continue;
        }
        TopProcessRow row;
        row.key = key;
        row.name = QString::fromStdString(found->sample.name);
        row.ownProcess = found->sample.uid == currentUser;
        if (!row.ownProcess) {
            // Without a userName callback the numeric uid is shown.
            row.user = userName ? userName(found->sample.uid) : QString::number(found->sample.uid);
        }
        switch (ranking) {
        case ProcessRanking::Memory:
            row.value = ByteCountFormat::memory(found->sample.residentBytes);
            break;
        case ProcessRanking::Gpu:
            row.value = share(found->gpuShare);
            break;
        case ProcessRanking::Cpu:
            row.value = share(found->share);
            break;
        }
        result.push_back(std::move(row));
    }
    return result;
}

} // namespace velto::TopProcessRows
