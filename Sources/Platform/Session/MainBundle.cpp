/*
 * Finds the running application's bundle folder from the resolved executable path and reads its
 * Info dictionary through Bundle, from which the identifier is taken; each call resolves the path
 * afresh and keeps no state.
 */
#include "Session/MainBundle.h"

#include "CodeSigning/Bundle.h"
#include "CodeSigning/InfoDictionary.h"

#include <QDir>
#include <QFileInfo>

namespace velto::platform::MainBundle {

QString path() {
    const QFileInfo executable(QStringLiteral("/proc/self/exe"));
    // canonicalFilePath() is empty when the link cannot be resolved, and then path() answers the
    // current working folder.
    const QString resolved = executable.canonicalFilePath();
    if (resolved.isEmpty())
        return QDir::currentPath();
    return QDir::cleanPath(QFileInfo(resolved).absolutePath() + QStringLiteral("/../.."));
}

QJsonObject infoDictionary() {
    const std::optional<Bundle> bundle = Bundle::open(path());
    if (!bundle)
        return {};
    return bundle->infoDictionary().value_or(QJsonObject{});
}

QString bundleIdentifier(const QString& fallback) {
    const std::optional<QString> identifier =
        InfoDictionary::string(infoDictionary(), QStringLiteral("CFBundleIdentifier"));
    return identifier && !identifier->isEmpty() ? *identifier : fallback;
}

QString builtInPluginsPath() {
    return path() + QStringLiteral("/Contents/Resources/Plugins");
}

} // namespace velto::platform::MainBundle
