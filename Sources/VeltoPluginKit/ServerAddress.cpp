/*
 * Checks an address the user typed for a Prometheus server. It returns either a normalised http or
 * https URL, or one line telling the user what is wrong. The checks run in turn: empty text, then
 * scheme, host, user info, and finally query or fragment.
 */
#include <VeltoPluginKit/ServerAddress.h>

namespace velto::ServerAddress {

std::variant<QUrl, QString> check(const QString& typed) {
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

} // namespace velto::ServerAddress
