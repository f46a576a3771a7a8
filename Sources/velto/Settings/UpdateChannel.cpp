/*
 * Decides whether the application offers updates and which feed a check reads. isEnabled looks for
 * the release feed in the Info dictionary. feedURLOverride turns the "updateChannel" default into
 * the beta feed, or returns nothing so that release feed is used.
 */
#include "Settings/UpdateChannel.h"

#include <CodeSigning/InfoDictionary.h>
#include <Storage/UserDefaults.h>

namespace velto::UpdateChannel {

QString betaFeedURL() {
    return QString::fromLatin1(kBetaFeedURL);
}

bool isEnabled(const std::optional<QJsonObject>& infoDictionary, bool isSmokeTest) {
    // Smoke-test mode and a missing or empty dictionary return false before any key is looked up.
    if (isSmokeTest || !infoDictionary || infoDictionary->isEmpty())
        return false;
    const std::optional<QString> feed =
        platform::InfoDictionary::string(*infoDictionary, QString::fromLatin1(kFeedURLKey));
    return feed && !feed->isEmpty();
}

std::optional<QString> feedURLOverride(const platform::UserDefaults& defaults) {
    const std::optional<QJsonValue> channel = defaults.value(QString::fromLatin1(kChannelKey));
    // A missing or non-text default selects no channel, the same as an unknown text.
    if (!channel || !channel->isString())
        return std::nullopt;
    if (channel->toString() == QLatin1String("beta"))
        return betaFeedURL();
    return std::nullopt;
}

} // namespace velto::UpdateChannel
