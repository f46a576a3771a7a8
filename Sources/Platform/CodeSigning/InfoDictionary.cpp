/*
 * Parses a bundle's Info dictionary with the shared JSON-object parser capped at kMaxBytes, and
 * gives a key's value only when it is JSON text.
 */
#include "CodeSigning/InfoDictionary.h"

#include "Base/JsonObject.h"

namespace velto::platform::InfoDictionary {

std::optional<QJsonObject> parse(QByteArrayView bytes) {
    return parseJsonObject(bytes, kMaxBytes);
}

std::optional<QString> string(const QJsonObject& info, const QString& key) {
    const QJsonValue value = info.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

} // namespace velto::platform::InfoDictionary
