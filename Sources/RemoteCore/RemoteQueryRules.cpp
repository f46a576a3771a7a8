#include "RemoteCore/RemoteQueryRules.h"

#include <QUrlQuery>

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
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return QStringLiteral("Enter the address of a Prometheus server.");
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QStringLiteral("The address must begin with http:// or https://.");
    if (url.host().isEmpty())
        return QStringLiteral("The address has no server name.");
    if (!url.userInfo().isEmpty())
        return QStringLiteral("Put no user name or password in the address; use the token.");
    if (url.hasQuery() || url.hasFragment())
        return QStringLiteral("The address must not have a ? or # part.");
    QUrl fit = url.adjusted(QUrl::StripTrailingSlash);
    if (fit.path() == QLatin1String("/"))
        fit.setPath(QString());
    return fit;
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
