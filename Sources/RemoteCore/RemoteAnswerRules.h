#pragma once

#include "RemoteCore/RemoteSnapshot.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <variant>

/// What a Prometheus server's answer to the remote gauge's query says.
namespace velto::RemoteAnswerRules {

/// Hosts kept from one answer; the rest are only counted.
inline constexpr std::size_t kMaxHosts = 100;

struct Hosts {
    std::vector<RemoteHost> hosts; ///< by instance
    std::size_t notShown = 0;
};

/**
 * The hosts in @p body, the JSON of /api/v1/query for RemoteQueryRules::query(), or one
 * line saying what is wrong with it: the server's own error ("status": "error" with its
 * errorType and error), or the shape that was not as Prometheus gives it. A host is
 * every instance with an "up" series; figures of other instances are dropped, and of a
 * series given twice the first counts. Values are Prometheus' texts ("0.25", "NaN",
 * "+Inf"); a share that is not finite reads as unknown, one beyond 0 to 1 as the bound,
 * and a rate that is negative or not finite as unknown. A host that is down has no figures.
 */
std::variant<Hosts, QString> parse(const QByteArray& body);

/// The server's own error in @p body, "bad_data: parse error at char 3", when @p body is
/// an error answer of the API; empty otherwise. For answers other than 200, which carry it.
QString serverError(const QByteArray& body);

} // namespace velto::RemoteAnswerRules
