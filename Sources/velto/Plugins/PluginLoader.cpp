/*
 * Finds the ".bundle" entries of a folder, passes each one through a chain of checks and turns the
 * bundles that pass into guarded widgets. load() runs the chain in order: a cache of unchanged
 * failures, the seal check, the sealed Info dictionary and API version, the stored quarantine,
 * per-identifier consent, then loadCode() under a crash-marker and tick-ledger scope, and
 * acceptWidgets() for the id rules. Every refusal goes through record(), which keeps one message
 * per bundle name and republishes the sorted list. The quarantine is kept in the user defaults
 * under kQuarantineKey.
 */
#include "Plugins/PluginLoader.h"

#include "Plugins/WidgetIDRules.h"
#include "Settings/SettingsRules.h"

#include <CodeSigning/Bundle.h>
#include <CodeSigning/CodeResources.h>
#include <CodeSigning/DisplayText.h>
#include <CodeSigning/InfoDictionary.h>
#include <CodeSigning/SharedObjectLoader.h>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <Storage/UserDefaults.h>
#include <VeltoPluginKit/PluginClassTable.h>
#include <algorithm>
#include <cstring>

namespace velto {

using platform::Bundle;
using platform::CodeSignature::kAdHocIdentity;

namespace {

// These endings follow "Skipped <name>" in record(); quarantinedBundleNames() finds quarantined
// bundles by kQuarantinedEnding, so that ending must not be a suffix of any other ending.
const QString kSignatureEnding = QStringLiteral(": invalid or missing signature");
const QString kVersionEnding = QStringLiteral(": incompatible or unreadable plugin API version");
const QString kDeclinedEnding = QStringLiteral(": declined at the third-party load warning");
const QString kEntryEnding = QStringLiteral(": failed to load or find PluginEntry");
constexpr int kMaxShownNameLength = 255;
const QString kDescriptorsEnding =
    QStringLiteral(": velto had no file descriptor left to check or load it (too many open files)");
const QString kQuarantinedEnding = QStringLiteral(": it stopped velto the last time it ran");

/// The consent identifier: the code's unique hash, else CFBundleIdentifier, else the file name.
QString pluginIdentifier(const std::optional<QString>& uniqueIdentifier, const QJsonObject& info,
                         const QString& fileName) {
    // The order sets how long consent lasts: with a unique hash, consent follows that exact build;
    // a bundle with neither a hash nor CFBundleIdentifier is asked again after a rename.
    if (uniqueIdentifier)
        return *uniqueIdentifier;
    if (const std::optional<QString> identifier =
            platform::InfoDictionary::string(info, QStringLiteral("CFBundleIdentifier")))
        return *identifier;
    return fileName;
}

/// Reads a file the seal lists as a regular file and checks it against its sealed hash.
std::optional<QByteArray> readSealedFile(const Bundle& bundle,
                                         const platform::VerifiedBundle& verified,
                                         const QString& relativePath, qint64 maxBytes) {
    // The seal is consulted before the disk, so a path the seal does not list, or lists as
    // something other than a regular file, is refused without being read.
    const platform::SealedFile* sealed = verified.file(relativePath);
    if (!sealed || sealed->kind != platform::SealedFile::Kind::File)
        return std::nullopt;
    // A read failure, a file larger than maxBytes that fails to read, and a hash mismatch all give
    // nullopt, so callers cannot tell tampering from an I/O error.
    platform::Result<QByteArray> bytes = bundle.readFile(relativePath, maxBytes);
    if (!bytes || platform::CodeResources::sha256Hex(bytes.value()) != sealed->sha256)
        return std::nullopt;
    return std::move(bytes).value();
}

} // namespace

// The marker path comes from the defaults file, so it is fixed before any bundle is entered.
PluginLoader::PluginLoader(platform::UserDefaults& defaults)
    : m_defaults(defaults), m_crashMarker(crashMarkerPath(defaults)) {}

PluginLoader::~PluginLoader() = default;

WidgetList PluginLoader::loadAll(const QString& builtInDirectory, const QString& userDirectory,
                                 const ConsentFunction& warnBeforeFirstThirdPartyLoad) {
    // quarantineLeftover() must run before the user folder loads, or the bundle that stopped the
    // last run would be entered again. Built-ins load first, so their ids claim m_presentedIDs and
    // a clashing user widget is the one refused as Duplicate.
    ensureDirectoryExists(userDirectory);
    quarantineLeftover();
    WidgetList widgets = loadBundles(builtInDirectory, false, warnBeforeFirstThirdPartyLoad);
    WidgetList user = loadBundles(userDirectory, true, warnBeforeFirstThirdPartyLoad);
    widgets.insert(widgets.end(), std::make_move_iterator(user.begin()),
                   std::make_move_iterator(user.end()));
    return widgets;
}

WidgetList PluginLoader::loadBundles(const QString& directory, bool isThirdParty,
                                     const ConsentFunction& warnBeforeFirstThirdPartyLoad) {
    WidgetList widgets;
    // load() returns nothing for paths already handled, so calling this again on the same folder
    // yields only bundles that are new or were retried.
    for (const QString& bundlePath : bundles(directory)) {
        WidgetList made = load(bundlePath, isThirdParty, warnBeforeFirstThirdPartyLoad);
        widgets.insert(widgets.end(), std::make_move_iterator(made.begin()),
                       std::make_move_iterator(made.end()));
    }
    return widgets;
}

std::unique_ptr<PluginDirectoryWatcher>
PluginLoader::watchForNewPlugins(const QString& directory,
                                 ConsentFunction warnBeforeFirstThirdPartyLoad,
                                 NewWidgetsFunction onNewWidgets) {
    // The rescan lambda is kept both by the watcher and in m_rescan; the QPointer makes it do
    // nothing once this loader is gone. Rescans always treat the folder as third-party.
    const QPointer<PluginLoader> loader(this);
    auto rescan = [loader, directory, consent = std::move(warnBeforeFirstThirdPartyLoad),
                   deliver = std::move(onNewWidgets)] {
        if (!loader)
            return;
        WidgetList widgets = loader->loadBundles(directory, true, consent);
        if (!widgets.empty() && deliver)
            deliver(std::move(widgets));
    };
    // Kept so that tryAgain() can run the same rescan; a later watchForNewPlugins() call replaces
    // it.
    m_rescan = rescan;
    auto watcher = std::make_unique<PluginDirectoryWatcher>(directory, std::move(rescan));
    watcher->start();
    return watcher;
}

QStringList PluginLoader::bundles(const QString& directory) {
    const QDir folder(directory);
    // An empty or unreadable folder gives no bundles rather than an error.
    if (directory.isEmpty() || !folder.isReadable())
        return {};
    QStringList names = folder.entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const QString& name) {
                                   // Examples: "Foo.bundle" has its dot at 3 and is kept;
                                   // "a.b.bundle" is kept because the last dot counts;
                                   // "x.bundle.bak" and "Foo.Bundle" (the match is case-sensitive)
                                   // are dropped.
                                   const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
                                   // ".bundle" alone has no base name and so no extension.
                                   return dot <= 0 ||
                                          QStringView(name).mid(dot + 1) != QLatin1String("bundle");
                               }),
                names.end());
    // The listing is taken with NoSort, so this sort alone fixes the load order and the order in
    // which widgets are returned.
    std::sort(names.begin(), names.end(), codePointLess);
    QStringList paths;
    paths.reserve(names.size());
    for (const QString& name : names)
        paths.append(folder.filePath(name));
    return paths;
}

void PluginLoader::ensureDirectoryExists(const QString& directory) {
    // The mkpath result is ignored; a folder that could not be made later reads as empty in
    // bundles().
    if (!directory.isEmpty())
        QDir().mkpath(directory);
}

bool PluginLoader::isAPIVersionCompatible(const QJsonObject& infoDictionary) {
    const QJsonValue version = infoDictionary.value(QStringLiteral("VeltoPluginAPIVersion"));
    // JSON 1 and 1.0 both parse as the double 1.0 and pass; the string "1", 2, or a missing key
    // fail.
    return version.isDouble() && version.toDouble() == 1.0;
}

bool PluginLoader::hasValidSignature(const QString& bundlePath) {
    return platform::CodeSignature::verify(bundlePath).has_value();
}

QString PluginLoader::signingIdentity(const QString& bundlePath) {
    return platform::CodeSignature::signingIdentity(bundlePath);
}

std::optional<QString> PluginLoader::codeUniqueIdentifier(const QString& bundlePath) {
    return platform::CodeSignature::uniqueIdentifier(bundlePath);
}

QString PluginLoader::consentKey(const QString& identifier) {
    // One key per identifier, so agreeing to one plug-in does not cover another.
    return QStringLiteral("thirdPartyPluginWarned.") + identifier;
}

bool PluginLoader::hasWarnedAboutThirdPartyPlugin(const QString& identifier) const {
    // The false passed in is the fallback, so an absent or unusable stored value means the user is
    // asked.
    return SettingsRules::objectAsBool(m_defaults.value(consentKey(identifier)), false);
}

void PluginLoader::markWarnedAboutThirdPartyPlugin(const QString& identifier) {
    m_defaults.setValue(consentKey(identifier), true);
}

WidgetList PluginLoader::load(const QString& bundlePath, bool isThirdParty,
                              const ConsentFunction& warnBeforeFirstThirdPartyLoad) {
    // A handled path is skipped silently, and any diagnostic it left stays as it was.
    if (m_handledBundlePaths.count(bundlePath))
        return {};
    const QString name = QFileInfo(bundlePath).fileName();

    // A bundle that failed before and has not changed since, by lstat, fails
    // the same way: a folder event elsewhere does not hash it again.
    const std::optional<QByteArray> state = platform::CodeSignature::stateFingerprint(bundlePath);
    // When stateFingerprint() gives nothing, the cache is neither read nor written, and the bundle
    // is checked again on every rescan.
    if (const auto failed = m_failedUnchanged.find(bundlePath);
        state && failed != m_failedUnchanged.end() && failed->second.first == *state) {
        record(name, failed->second.second);
        return {};
    }
    // Cleared first, so a bundle that now passes, or fails in a different way, does not keep its
    // old cached ending.
    m_failedUnchanged.erase(bundlePath);
    const auto failUnchanged = [&](const QString& ending) {
        if (state)
            m_failedUnchanged[bundlePath] = {*state, ending};
        record(name, ending);
    };

    // The seal that was checked here is the one every later step trusts: the
    // Info dictionary and the code are read once and compared against it.
    platform::Result<platform::VerifiedBundle> checked = platform::CodeSignature::check(bundlePath);
    if (!checked) {
        // Nothing is wrong with a bundle velto could not open for want of
        // descriptors; the next rescan checks it again.
        if (checked.isOutOfDescriptors())
            record(name, kDescriptorsEnding);
        else
            failUnchanged(kSignatureEnding);
        return {};
    }
    const std::optional<platform::VerifiedBundle> verified = std::move(checked).value();

    // The Info dictionary is read only through the seal. A bundle that cannot be opened, a file
    // that does not match the seal and unparsable bytes all end with kVersionEnding.
    const std::optional<Bundle> bundle = Bundle::open(bundlePath);
    std::optional<QJsonObject> info;
    if (bundle) {
        if (const std::optional<QByteArray> bytes = readSealedFile(
                *bundle, *verified, QString::fromLatin1(platform::InfoDictionary::kRelativePath),
                platform::InfoDictionary::kMaxBytes))
            info = platform::InfoDictionary::parse(*bytes);
    }
    if (!info || !isAPIVersionCompatible(*info)) {
        failUnchanged(kVersionEnding);
        return {};
    }

    const QString uniqueIdentifier = verified->uniqueIdentifier();
    // Checked before the bundle counts as handled, so that "try again" loads it
    // without a restart; a changed bundle is a new build and is not held back.
    if (isThirdParty && isQuarantined(bundlePath, uniqueIdentifier)) {
        record(name, kQuarantinedEnding);
        return {};
    }

    // From here on, a rescan no longer retries this path, whatever happens next: a refused consent
    // or a missing entry is final for this process. Only descriptor exhaustion below undoes this.
    m_handledBundlePaths.insert(bundlePath);

    if (isThirdParty) {
        const QString identifier = pluginIdentifier(uniqueIdentifier, *info, name);
        // Consent is stored only when the user agrees, so a bundle that was declined is asked
        // about again at the next start.
        if (!hasWarnedAboutThirdPartyPlugin(identifier)) {
            // An ad hoc signature has no signerIdentity, so kAdHocIdentity is shown in its place.
            const QString identity = platform::DisplayText::escaped(
                verified->signerIdentity.value_or(QString::fromUtf8(kAdHocIdentity)),
                platform::DisplayText::kMaxIdentityLength);
            const QString fingerprint =
                platform::DisplayText::shortFingerprint(verified->signerFingerprint);
            // Without a consent function, every third-party bundle counts as declined.
            if (!warnBeforeFirstThirdPartyLoad ||
                !warnBeforeFirstThirdPartyLoad(identity, fingerprint)) {
                record(name, kDeclinedEnding);
                return {};
            }
            markWarnedAboutThirdPartyPlugin(identifier);
        }
    }

    // The guard is shared by every widget of this bundle and can outlive this loader, so onFailure
    // reaches the loader only through a QPointer.
    const QPointer<PluginLoader> self(this);
    auto guard = std::make_shared<PluginBundleGuard>();
    guard->bundleName = name;
    guard->markerEntry = CrashMarker::Entry{bundlePath, uniqueIdentifier};
    guard->marker = isThirdParty ? &m_crashMarker : nullptr;
    guard->tickAccount = TickLedger::account(name);
    guard->onFailure = [self](const PluginFailure& failure) {
        if (self)
            self->widgetFailed(failure);
    };

    // Loading runs the plug-in's constructors, then its class table and
    // makeWidgets(), then id() of each widget: all of it under one marker.
    const CrashMarker::Scope entering(guard->marker, guard->markerEntry);
    // Timers the widgets start as they are made are the bundle's too.
    const TickLedger::Scope charging(guard->tickAccount);
    // loadCode() reports through these flags why it made no widgets: a throw gets its own ending,
    // and descriptor exhaustion gets a retry.
    bool threw = false;
    bool outOfDescriptors = false;
    std::optional<WidgetList> widgets =
        loadCode(bundlePath, *info, *verified, threw, outOfDescriptors);
    // The tick account is dropped only if no earlier bundle with this file name was ever loaded;
    // otherwise its listed ticks are kept.
    if (!widgets && !m_chargedBundles.count(name)) {
        // Not loaded: its ticks are not listed among the loaded plug-ins'.
        TickLedger::forget(name);
    }
    if (!widgets && outOfDescriptors) {
        // The code never ran: let a later rescan load it.
        m_handledBundlePaths.erase(bundlePath);
        record(name, kDescriptorsEnding);
        return {};
    }
    if (!widgets) {
        record(name, threw ? PluginCall::failureEnding({name, PluginOperation::MakeWidgets, {}})
                           : kEntryEnding);
        return {};
    }
    // Success clears an older message under this name, such as one for descriptors;
    // acceptWidgets() may then record id refusals again.
    removeDiagnostic(name);
    m_chargedBundles.insert(name);
    return acceptWidgets(name, *widgets, guard);
}

std::optional<WidgetList> PluginLoader::loadCode(const QString& bundlePath, const QJsonObject& info,
                                                 const platform::VerifiedBundle& verified,
                                                 bool& threw, bool& outOfDescriptors) {
    // The executable path and the principal class both come from the sealed Info dictionary
    // checked in load().
    const std::optional<QString> executable = Bundle::executableRelativePath(info);
    const std::optional<QString> principalClass =
        platform::InfoDictionary::string(info, QStringLiteral("NSPrincipalClass"));
    const std::optional<Bundle> bundle = Bundle::open(bundlePath);
    if (!executable || !principalClass || !bundle)
        return std::nullopt;

    // The image is loaded from the bytes that were hashed against the seal, not opened again by
    // path.
    const std::optional<QByteArray> image = readSealedFile(
        *bundle, verified, *executable, platform::SharedObjectLoader::kMaxObjectBytes);
    if (!image)
        return std::nullopt;
    const auto object =
        platform::SharedObjectLoader::loadImage(*image, QFileInfo(bundlePath).fileName());
    if (!object) {
        // Only this failure is flagged to load(), which then unmarks the path so that a later
        // rescan retries it.
        outOfDescriptors = object.isOutOfDescriptors();
        return std::nullopt;
    }
    const kit::ClassTable* table = nullptr;
    // Fetching the class table may run plug-in code, so it runs inside PluginCall::run. A false
    // return or a null table ends as kEntryEnding, not as a throw.
    if (!PluginCall::run(
            [&] { table = platform::SharedObjectLoader::classTable(object.value()); }) ||
        !table)
        return std::nullopt;

    const QByteArray wanted = principalClass->toUtf8();
    // The first record whose UTF-8 name equals NSPrincipalClass decides. If it lacks
    // AdoptsPluginEntry or a classObject, the search fails without looking at later records.
    for (std::size_t i = 0; i < table->count; ++i) {
        const kit::ClassRecord& record = table->records[i];
        if (!record.name || wanted != record.name)
            continue;
        if (!(record.interfaces & kit::AdoptsPluginEntry) || !record.classObject)
            return std::nullopt;
        const PluginEntry* entry = nullptr;
        WidgetList widgets;
        // A false return here is counted as a throw, whether it came from classObject() or from
        // makeWidgets(). A null entry with no throw ends as kEntryEnding.
        if (!PluginCall::run([&] {
                entry = record.classObject();
                if (entry)
                    widgets = entry->makeWidgets();
            })) {
            threw = true;
            return std::nullopt;
        }
        if (!entry)
            return std::nullopt;
        // A null widget would only crash the host later on.
        widgets.erase(std::remove(widgets.begin(), widgets.end(), nullptr), widgets.end());
        return widgets;
    }
    // No record carries the principal class name.
    return std::nullopt;
}

WidgetList PluginLoader::acceptWidgets(const QString& name, const WidgetList& made,
                                       const std::shared_ptr<PluginBundleGuard>& guard) {
    WidgetList accepted;
    for (const auto& widget : made) {
        QString id;
        // A failing id() drops only that widget, and the rest are still judged. Because record()
        // keeps one message per name, only the last refusal of a bundle stays visible.
        if (!PluginCall::run([&] { id = widget->id(); })) {
            record(name, PluginCall::failureEnding({name, PluginOperation::ID, {}}));
            continue;
        }
        // m_presentedIDs spans all bundles and rescans. For example, a built-in "clock" makes a
        // later user "clock" a Duplicate, and so does a second "clock" in the same bundle.
        const WidgetIDRules::Verdict verdict = WidgetIDRules::judge(id, m_presentedIDs);
        if (verdict != WidgetIDRules::Verdict::Accepted) {
            record(name, WidgetIDRules::refusalEnding(id, verdict));
            continue;
        }
        m_presentedIDs.insert(id);
        // Every accepted widget of a bundle is wrapped with the same guard.
        accepted.push_back(GuardedWidget::wrap(widget, id, guard));
    }
    return accepted;
}

void PluginLoader::widgetFailed(const PluginFailure& failure) {
    record(failure.bundleName, PluginCall::failureEnding(failure));
}

// Example: "/p/app.json" gives "/p/app.entering-plugin" and "/p/prefs" gives
// "/p/prefs.entering-plugin". With no defaults file, the marker path is empty.
QString PluginLoader::crashMarkerPath(const platform::UserDefaults& defaults) {
    QString path = defaults.filePath();
    if (path.isEmpty())
        return QString();
    if (path.endsWith(QLatin1String(".json")))
        path.chop(5);
    return path + QStringLiteral(".entering-plugin");
}

void PluginLoader::quarantineLeftover() {
    // A marker left by the previous run names the bundle that was entered when velto stopped. Its
    // path and unique id are added to the stored quarantine, replacing any older id for that path.
    const std::optional<CrashMarker::Entry> crashed = m_crashMarker.takeLeftover();
    if (!crashed)
        return;
    QJsonObject held = quarantine();
    held.insert(crashed->bundlePath, crashed->uniqueIdentifier);
    m_defaults.setValue(QString::fromLatin1(kQuarantineKey), held);
}

QJsonObject PluginLoader::quarantine() const {
    const std::optional<QJsonValue> held = m_defaults.value(QString::fromLatin1(kQuarantineKey));
    // A missing or non-object value counts as an empty quarantine.
    return held && held->isObject() ? held->toObject() : QJsonObject();
}

// This check writes the defaults too. For example, a path held with id A that now carries id B, or
// that holds a value that is not a string, has its entry removed and returns false.
bool PluginLoader::isQuarantined(const QString& bundlePath, const QString& uniqueIdentifier) {
    QJsonObject held = quarantine();
    const QJsonValue entry = held.value(bundlePath);
    if (entry.isUndefined())
        return false;
    if (entry.isString() && entry.toString() == uniqueIdentifier)
        return true;
    // Another build now lies at that path: it gets its own chance.
    held.remove(bundlePath);
    m_defaults.setValue(QString::fromLatin1(kQuarantineKey), held);
    return false;
}

// The names come from current diagnostics, not from the stored quarantine: only bundles skipped
// for quarantine in this process whose message has not since been replaced.
QStringList PluginLoader::quarantinedBundleNames() const {
    QStringList names;
    for (const auto& [name, message] : m_diagnosticsByBundle) {
        if (message.endsWith(kQuarantinedEnding))
            names.append(name);
    }
    return names;
}

// The match is on file name, so every held path with that name is released, in any folder. The
// rescan is posted to the event loop and covers only the watched folder.
void PluginLoader::tryAgain(const QString& bundleName) {
    QJsonObject held = quarantine();
    for (const QString& path : held.keys()) {
        if (QFileInfo(path).fileName() == bundleName)
            held.remove(path);
    }
    m_defaults.setValue(QString::fromLatin1(kQuarantineKey), held);
    if (m_rescan)
        QTimer::singleShot(0, this, m_rescan);
}

void PluginLoader::record(const QString& name, const QString& ending) {
    // File names may hold anything but '/' and NUL; the message is one line.
    m_diagnosticsByBundle[name] = QStringLiteral("Skipped ") +
                                  platform::DisplayText::escaped(name, kMaxShownNameLength) +
                                  ending;
    publishDiagnostics();
}

void PluginLoader::removeDiagnostic(const QString& name) {
    m_diagnosticsByBundle.erase(name);
    publishDiagnostics();
}

void PluginLoader::publishDiagnostics() {
    QStringList messages;
    // The map iterates in CodePointLess order of bundle name, which gives the published order.
    messages.reserve(static_cast<qsizetype>(m_diagnosticsByBundle.size()));
    for (const auto& [name, message] : m_diagnosticsByBundle)
        messages.append(message);
    // Observers are told before m_diagnosticMessages takes the new list.
    notifyWillChange();
    m_diagnosticMessages = std::move(messages);
}

} // namespace velto
