#include "RemoteCore/RemoteQueryRules.h"

#include <QUrlQuery>
#include <VeltoPluginKit/ServerAddress.h>

namespace velto::RemoteQueryRules {

QString query() {
    // One series per target and figure, told apart by the "velto" label; "or" keeps
    // them all, since that label differs between the parts.
    return QStringLiteral(
        "label_replace(max by (instance) (up) and on (instance) group by (instance) "
        "(present_over_time(node_uname_info[1h])), \"velto\", \"up\", \"\", \"\") or "
        "label_replace(1 - sum by (instance) (rate(node_cpu_seconds_total{mode=\"idle\"}[1m])) "
        "/ sum by (instance) (rate(node_cpu_seconds_total[1m])), \"velto\", \"cpu\", \"\", \"\") "
        "or label_replace(1 - max by (instance) (node_memory_MemAvailable_bytes) / max by "
        "(instance) (node_memory_MemTotal_bytes), \"velto\", \"memory\", \"\", \"\") or "
        "label_replace(sum by (instance) (rate(node_network_receive_bytes_total{device!=\"lo\"}"
        "[1m])), \"velto\", \"rx\", \"\", \"\") or label_replace(sum by (instance) "
        "(rate(node_network_transmit_bytes_total{device!=\"lo\"}[1m])), \"velto\", \"tx\", "
        "\"\", \"\")");
}

std::variant<QUrl, QString> serverURL(const QString& typed) {
    return ServerAddress::check(typed);
}

QUrl queryURL(const QUrl& server, const QString& promQL) {
    QUrl url = server.adjusted(QUrl::StripTrailingSlash);
    url.setPath(url.path() + QStringLiteral("/api/v1/query"));
    QUrlQuery query;
    // Every character of the query outside the unreserved set is sent encoded.
    query.addQueryItem(QStringLiteral("query"),
                       QString::fromLatin1(QUrl::toPercentEncoding(promQL)));
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

} // namespace velto::RemoteQueryRules
