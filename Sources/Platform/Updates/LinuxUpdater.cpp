/*
 * Runs update checks on a single-shot timer or at the user's request, one at a time. beginCheck
 * picks and checks the feed address and starts an HttpsGet. Its answer comes to feedArrived, which
 * parses it. finishCheck records the outcome, restores canCheckForUpdates, schedules the next
 * check, emits checkFinished and may call present to show a window. A non-null m_download marks a
 * check in flight, and m_userWaiting records whether the user asked during it. The automatic
 * preference and the last successful check time are kept in UserDefaults.
 */
#include "Updates/LinuxUpdater.h"

#include "CodeSigning/InfoDictionary.h"
#include "Storage/UserDefaults.h"
#include "Updates/BundleVersion.h"
#include "Updates/UpdateAlert.h"
#include "Updates/UpdateSchedule.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QDesktopServices>
#include <QMessageBox>
#include <VeltoPluginKit/HttpsGet.h>
#include <algorithm>
#include <limits>

namespace velto::platform {

namespace {

// Rejects http, relative addresses and addresses without a host.
bool isHttpsWithHost(const QUrl& url) {
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

// Wall-clock seconds as a double: the same form in which finishCheck stores kLastCheckTimeKey.
double nowSeconds() {
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// QTimer counts in int milliseconds.
std::chrono::milliseconds timerDelay(std::chrono::milliseconds delay) {
    // Example: 30 days is 2,592,000,000 ms, which exceeds INT_MAX (2,147,483,647) and clamps to
    // about 24.8 days; a negative delay becomes 0.
    return std::clamp(delay, std::chrono::milliseconds(0),
                      std::chrono::milliseconds(std::numeric_limits<int>::max()));
}

} // namespace

// Missing keys give empty strings, which start then rejects for version and feed. A missing or
// empty CFBundleName keeps the default applicationName.
UpdaterConfiguration UpdaterConfiguration::fromInfoDictionary(const QJsonObject& info) {
    UpdaterConfiguration configuration;
    configuration.feedURL =
        InfoDictionary::string(info, QStringLiteral("SUFeedURL")).value_or(QString());
    configuration.version =
        InfoDictionary::string(info, QStringLiteral("CFBundleVersion")).value_or(QString());
    configuration.shortVersion =
        InfoDictionary::string(info, QStringLiteral("CFBundleShortVersionString"))
            .value_or(QString());
    if (const std::optional<QString> name =
            InfoDictionary::string(info, QStringLiteral("CFBundleName"));
        name && !name->isEmpty())
        configuration.applicationName = *name;
    return configuration;
}

Result<std::unique_ptr<LinuxUpdater>> LinuxUpdater::start(UpdaterConfiguration configuration,
                                                          UserDefaults& defaults,
                                                          UpdaterDelegate& delegate,
                                                          UserDriverDelegate& userDriver) {
    using Failure = Result<std::unique_ptr<LinuxUpdater>>;
    // Both checks run before construction, so no updater exists with a feed or version it cannot
    // use.
    if (!BundleVersion::isUsable(configuration.version))
        return Failure::failure(
            QStringLiteral("The application has no CFBundleVersion to compare updates with."));
    if (!isHttpsWithHost(QUrl(configuration.feedURL, QUrl::StrictMode)))
        return Failure::failure(QStringLiteral("The update feed \"%1\" is not an https address.")
                                    .arg(configuration.feedURL));
    std::unique_ptr<LinuxUpdater> updater(
        new LinuxUpdater(std::move(configuration), defaults, delegate, userDriver));
    // Arms the first automatic check, or leaves the timer stopped when the preference is off.
    updater->scheduleNextCheck();
    return Result<std::unique_ptr<LinuxUpdater>>(std::move(updater));
}

LinuxUpdater::LinuxUpdater(UpdaterConfiguration configuration, UserDefaults& defaults,
                           UpdaterDelegate& delegate, UserDriverDelegate& userDriver)
    : m_configuration(std::move(configuration)), m_defaults(defaults), m_delegate(delegate),
      m_userDriver(userDriver) {
    if (!m_configuration.openURL)
        m_configuration.openURL = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    // A configuration can lower the feed cap but never raise it above Appcast::kMaxBytes; negative
    // values become 0.
    m_configuration.maxFeedBytes =
        std::clamp<qint64>(m_configuration.maxFeedBytes, 0, Appcast::kMaxBytes);
    m_schedule.setSingleShot(true);
    // Second-level accuracy is enough for delays measured in hours.
    m_schedule.setTimerType(Qt::VeryCoarseTimer);
    connect(&m_schedule, &QTimer::timeout, this, [this] { beginCheck(false); });
}

LinuxUpdater::~LinuxUpdater() {
    // Stops the helper before the members its completion uses go.
    delete m_download.data();
}

bool LinuxUpdater::canCheckForUpdates() const {
    return m_canCheck;
}

bool LinuxUpdater::automaticallyChecksForUpdates() const {
    // An unset preference counts as on.
    return m_defaults.boolValue(QString::fromLatin1(kAutomaticallyChecksKey)).value_or(true);
}

void LinuxUpdater::setAutomaticallyChecksForUpdates(bool enabled) {
    m_defaults.setValue(QString::fromLatin1(kAutomaticallyChecksKey), enabled);
    // During a check the timer is left alone; finishCheck reads the new preference when it
    // reschedules.
    if (!m_download)
        scheduleNextCheck();
}

void LinuxUpdater::checkForUpdates() {
    beginCheck(true);
}

void LinuxUpdater::beginCheck(bool userInitiated) {
    if (m_download) {
        // A check is already on its way; the user will see what it finds.
        m_userWaiting = m_userWaiting || userInitiated;
        return;
    }
    // Stopped so the timer cannot fire during the check; finishCheck rearms it.
    m_schedule.stop();
    m_userWaiting = userInitiated;

    const std::optional<QString> override = m_delegate.feedURLString(*this);
    // An absent or empty delegate answer falls back to the configured feed, and either one is
    // validated here.
    const QString feed = override && !override->isEmpty() ? *override : m_configuration.feedURL;
    const QUrl feedURL(feed, QUrl::StrictMode);
    if (!isHttpsWithHost(feedURL)) {
        UpdateCheckOutcome outcome;
        outcome.kind = UpdateCheckOutcome::Kind::Failed;
        outcome.failure =
            QStringLiteral("The update feed \"%1\" is not an https address.").arg(feed);
        outcome.feedURL = feedURL;
        // Goes straight to finishCheck without lowering canCheck, so the setCanCheck(true) there
        // changes nothing and emits nothing.
        finishCheck(std::move(outcome));
        return;
    }

    setCanCheck(false);
    HttpsGet::Request request;
    request.url = feedURL;
    request.timeout = m_configuration.requestTimeout;
    request.maxBytes = m_configuration.maxFeedBytes;
    request.accept = "application/rss+xml, application/xml;q=0.9, text/xml;q=0.8";
    request.trustedCertificatesFile = m_configuration.trustedCertificatesFile;
    request.helperPath = m_configuration.fetchHelperPath;
    m_download = new HttpsGet(
        std::move(request),
        [this, feedURL](HttpsGet::Answer answer) {
            feedArrived(feedURL, answer.body ? Result<QByteArray>(std::move(*answer.body))
                                             : Result<QByteArray>::failure(answer.failure));
        },
        this);
}

void LinuxUpdater::feedArrived(const QUrl& feedURL, Result<QByteArray> feed) {
    // deleteLater, since this runs inside the helper's own callback.
    if (m_download)
        m_download->deleteLater();
    m_download = nullptr;

    UpdateCheckOutcome outcome;
    outcome.feedURL = feedURL;
    if (!feed) {
        outcome.kind = UpdateCheckOutcome::Kind::Failed;
        outcome.failure = feed.error();
    } else if (const auto items = Appcast::parse(feed.value()); !items) {
        outcome.kind = UpdateCheckOutcome::Kind::Failed;
        outcome.failure = items.error();
    } else {
        // Yields the item that is newer than CFBundleVersion, or nothing, which counts as up to
        // date.
        outcome.update = Appcast::update(items.value(), m_configuration.version);
        outcome.kind = outcome.update ? UpdateCheckOutcome::Kind::UpdateAvailable
                                      : UpdateCheckOutcome::Kind::UpToDate;
    }
    finishCheck(std::move(outcome));
}

void LinuxUpdater::finishCheck(UpdateCheckOutcome outcome) {
    // Clears the flag for the next check while handing its value to this outcome.
    outcome.userInitiated = std::exchange(m_userWaiting, false);
    const bool succeeded = outcome.kind != UpdateCheckOutcome::Kind::Failed;
    // Only a success moves the last check time, so after a failure the next delay is not counted
    // from the failed attempt.
    if (succeeded)
        m_defaults.setValue(QString::fromLatin1(kLastCheckTimeKey), nowSeconds());
    m_lastOutcome = outcome;

    // Every way out of a check passes here, so the flag can never stay down.
    setCanCheck(true);
    if (automaticallyChecksForUpdates()) {
        if (succeeded)
            scheduleNextCheck();
        else
            m_schedule.start(
                timerDelay(std::min(m_configuration.retryDelay, m_configuration.checkInterval)));
    }
    // Emitted after setCanCheck(true), as the header promises.
    Q_EMIT checkFinished();

    // Automatic checks stay silent unless they find an update.
    if (outcome.userInitiated || outcome.kind == UpdateCheckOutcome::Kind::UpdateAvailable)
        present(outcome);
}

void LinuxUpdater::present(const UpdateCheckOutcome& outcome) {
    std::unique_ptr<QMessageBox> box;
    std::optional<QUrl> page;
    switch (outcome.kind) {
    case UpdateCheckOutcome::Kind::UpToDate:
        box = UpdateAlert::makeUpToDate(m_configuration.applicationName,
                                        m_configuration.shortVersion, m_configuration.version);
        break;
    case UpdateCheckOutcome::Kind::UpdateAvailable:
        // Without a download page the box has no download button, and downloadButton returns null.
        page = Appcast::downloadPage(*outcome.update);
        box = UpdateAlert::makeUpdateAvailable(m_configuration.applicationName, *outcome.update,
                                               m_configuration.shortVersion,
                                               m_configuration.version, page.has_value());
        break;
    case UpdateCheckOutcome::Kind::Failed:
        box = UpdateAlert::makeFailure(m_configuration.applicationName, outcome.failure);
        break;
    }
    // Looked up by its text, so it must match the button UpdateAlert adds.
    if (page)
        if (QAbstractButton* download = UpdateAlert::downloadButton(*box))
            connect(download, &QAbstractButton::clicked, this,
                    [this, url = *page] { m_configuration.openURL(url); });

    m_userDriver.willShowUpdaterWindow();
    // One window at a time: a newer answer replaces the one still open.
    m_window = std::move(box);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void LinuxUpdater::scheduleNextCheck() {
    if (!automaticallyChecksForUpdates()) {
        m_schedule.stop();
        return;
    }
    // With no stored time the wait is soonestCheck. Otherwise it is checkInterval minus the
    // elapsed time, clamped to [soonestCheck, checkInterval]. Example: 24 h interval and a check
    // 20 h ago gives 4 h; a check 30 h ago gives the 1 min soonest value.
    m_schedule.start(UpdateSchedule::delayUntilNextCheck(lastCheckTime(), nowSeconds(),
                                                         m_configuration.checkInterval,
                                                         m_configuration.soonestCheck));
}

std::optional<double> LinuxUpdater::lastCheckTime() const {
    const std::optional<QJsonValue> stored =
        m_defaults.value(QString::fromLatin1(kLastCheckTimeKey));
    // A missing or non-numeric value is treated as never checked, which schedules the soonest
    // check.
    if (!stored || !stored->isDouble())
        return std::nullopt;
    return stored->toDouble();
}

void LinuxUpdater::setCanCheck(bool canCheck) {
    // Emits only on a real change, so repeated calls send no duplicate signal.
    if (m_canCheck == canCheck)
        return;
    m_canCheck = canCheck;
    Q_EMIT canCheckForUpdatesChanged(canCheck);
}

} // namespace velto::platform
