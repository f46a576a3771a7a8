/*
 * Formats the version line from two Info dictionary keys, with "?" in place of each value that
 * cannot be read.
 */
#include "Settings/VersionLine.h"

#include <CodeSigning/InfoDictionary.h>

namespace velto::VersionLine {

namespace {

QString valueOrQuestionMark(const std::optional<QJsonObject>& info, const char* key) {
    if (!info || info->isEmpty())
        return QStringLiteral("?");
    // A missing or non-text value gives an empty optional, which value_or turns into "?".
    return platform::InfoDictionary::string(*info, QString::fromLatin1(key))
        .value_or(QStringLiteral("?"));
}

} // namespace

QString text(const std::optional<QJsonObject>& infoDictionary) {
    return QStringLiteral("Version %1 (%2)")
        .arg(valueOrQuestionMark(infoDictionary, "CFBundleShortVersionString"),
             valueOrQuestionMark(infoDictionary, "CFBundleVersion"));
}

} // namespace velto::VersionLine
