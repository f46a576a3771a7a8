#pragma once

#include "App/TextOrder.h"
#include "Plugins/CrashMarker.h"
#include "Plugins/PluginDirectoryWatcher.h"
#include "Plugins/PluginGuard.h"

#include <CodeSigning/CodeSignature.h>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <VeltoPluginKit/Observable.h>
#include <VeltoPluginKit/VeltoWidget.h>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace velto {

namespace platform {
class UserDefaults;
}

/**
 * Asked before a third-party plug-in first loads; true = load. @p identity is
 * the signer's name made safe to show on one line; @p fingerprint the first
 * 16 hex digits of the signer certificate's SHA-256, empty when ad hoc.
 */
using ConsentFunction = std::function<bool(const QString& identity, const QString& fingerprint)>;
/// Receives the widgets of the bundles that one rescan loaded, in bundle file-name order.
using NewWidgetsFunction = std::function<void(WidgetList widgets)>;

/**
 * Finds plug-in bundles in the built-in and the user folder, checks each one
 * (code seal, plug-in API version, the user's consent for third-party
 * bundles, a PluginEntry principal class), loads its code and collects the
 * widgets it makes. Every skipped bundle leaves one diagnostic, keyed by its
 * file name; diagnosticMessages() publishes them ordered by that name.
 *
 * A bundle that passed the seal and version checks is never looked at again
 * in this process, so folders can be rescanned as often as needed.
 *
 * Every widget handed out is a GuardedWidget: a call into the plug-in that
 * throws takes that widget out (or, in makeWidgets(), the whole bundle) and
 * leaves a diagnostic. Before velto first enters a third-party bundle's code
 * it writes a crash marker; a marker found at the next start quarantines the
 * bundle it names until the user asks to try it again.
 */
class PluginLoader : public Observable {
    Q_OBJECT
public:
    explicit PluginLoader(platform::UserDefaults& defaults);
    ~PluginLoader() override;

    /// Creates the user folder, then loads the built-in bundles and the user's.
    WidgetList loadAll(const QString& builtInDirectory, const QString& userDirectory,
                       const ConsentFunction& warnBeforeFirstThirdPartyLoad);

    /// Loads the bundles of one folder that were not handled yet.
    WidgetList loadBundles(const QString& directory, bool isThirdParty,
                           const ConsentFunction& warnBeforeFirstThirdPartyLoad);

    /**
     * Watches @p directory and, after each batch of changes below it, loads the
     * third-party bundles there that were not handled yet. A rescan that loaded
     * any widget hands them all to @p onNewWidgets in one call; one that loaded
     * nothing calls nothing. The watcher is started; the rescans stop when it or
     * this loader is destroyed.
     */
    std::unique_ptr<PluginDirectoryWatcher>
    watchForNewPlugins(const QString& directory, ConsentFunction warnBeforeFirstThirdPartyLoad,
                       NewWidgetsFunction onNewWidgets);

    /// One message per skipped bundle, in ascending order of bundle file name.
    const QStringList& diagnosticMessages() const { return m_diagnosticMessages; }

    /// The ".bundle" entries of @p directory, hidden ones included, sorted by file name.
    static QStringList bundles(const QString& directory);
    static void ensureDirectoryExists(const QString& directory);
    /// VeltoPluginAPIVersion is present and is the number 1.
    static bool isAPIVersionCompatible(const QJsonObject& infoDictionary);

    static bool hasValidSignature(const QString& bundlePath);
    static QString signingIdentity(const QString& bundlePath);
    static std::optional<QString> codeUniqueIdentifier(const QString& bundlePath);
    bool hasWarnedAboutThirdPartyPlugin(const QString& identifier) const;
    void markWarnedAboutThirdPartyPlugin(const QString& identifier);

    static QString consentKey(const QString& identifier);

    /// The key under which quarantined bundles are kept: bundle path -> unique identifier.
    static constexpr const char* kQuarantineKey = "quarantinedPluginBundles";
    /// Where the crash marker for @p defaults lives: beside its file, "<domain>.entering-plugin".
    static QString crashMarkerPath(const platform::UserDefaults& defaults);
    /// File names of the bundles now skipped because they stopped velto the last time it ran.
    QStringList quarantinedBundleNames() const;
    /**
     * Lifts the quarantine of the bundle named @p bundleName (a file name) and,
     * when a folder is watched, rescans it so that the bundle loads now.
     */
    void tryAgain(const QString& bundleName);

private:
    WidgetList load(const QString& bundlePath, bool isThirdParty,
                    const ConsentFunction& warnBeforeFirstThirdPartyLoad);
    std::optional<WidgetList> loadCode(const QString& bundlePath, const QJsonObject& info,
                                       const platform::VerifiedBundle& verified, bool& threw,
                                       bool& outOfDescriptors);
    WidgetList acceptWidgets(const QString& name, const WidgetList& made,
                             const std::shared_ptr<PluginBundleGuard>& guard);
    void widgetFailed(const PluginFailure& failure);
    void quarantineLeftover();
    QJsonObject quarantine() const;
    bool isQuarantined(const QString& bundlePath, const QString& uniqueIdentifier);
    void record(const QString& name, const QString& ending);
    void removeDiagnostic(const QString& name);
    void publishDiagnostics();

    std::map<QString, QString, CodePointLess> m_diagnosticsByBundle;
    std::set<QString> m_handledBundlePaths;
    /// Bundles that failed the seal or version check: their state then, and the ending.
    std::map<QString, std::pair<QByteArray, QString>> m_failedUnchanged;
    QStringList m_diagnosticMessages;
    platform::UserDefaults& m_defaults;
    CrashMarker m_crashMarker;
    /// Bundles loaded so far, by file name: their tick accounts stay listed.
    std::set<QString> m_chargedBundles;
    /// Ids of every widget handed out so far, built-in ones included.
    std::set<QString> m_presentedIDs;
    /// Rescans the watched folder; set by watchForNewPlugins().
    std::function<void()> m_rescan;
};

} // namespace velto
