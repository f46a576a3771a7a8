/*
 * Keeps one exposition text that the HTTP endpoint serves and the textfile writer saves. apply
 * rebinds the endpoint or switches folders when the settings change. readingsChanged merges change
 * notices through a zero-interval single-shot timer into one build. build takes the readings from
 * the Source callback, adds the own cost, passes the text to the endpoint, and then writes the
 * file at once or schedules writeFile so that writes stay one refresh interval apart. On its own
 * five-second timer, sampleTickAccounts records each tick account into a ring per name, and
 * lastMinuteTickNanoseconds asks OwnCost::spentOver about the last 60 seconds of each ring.
 */
#include "Metrics/MetricsService.h"

#include "Metrics/MetricsTextfile.h"

#include <QDir>
#include <QFile>
#include <VeltoPluginKit/TickLedger.h>
#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace velto {

MetricsService::MetricsService(Source source, QObject* parent)
    : QObject(parent), m_source(std::move(source)) {
    m_buildSoon.setSingleShot(true);
    m_buildSoon.setInterval(0);
    connect(&m_buildSoon, &QTimer::timeout, this, [this] { build(); });
    m_writeLater.setSingleShot(true);
    connect(&m_writeLater, &QTimer::timeout, this, [this] { writeFile(); });
    // The clock starts before the first sample, so ring time stamps count seconds since
    // construction.
    m_clock.start();
    m_tickSampler.setInterval(kTickSampleMs);
    m_tickSampler.setTimerType(Qt::CoarseTimer);
    connect(&m_tickSampler, &QTimer::timeout, this, [this] { sampleTickAccounts(); });
    m_tickSampler.start();
    // The first sample is taken at once, so the rings already have a starting point when the first
    // timer sample arrives five seconds later.
    sampleTickAccounts();
}

MetricsService::~MetricsService() = default;

void MetricsService::apply(const Settings& settings) {
    // The last term retries the bind on every apply while enabled but unbound, even with unchanged
    // settings, for example after a port was taken.
    const bool rebind = settings.enabled != m_settings.enabled ||
                        settings.address != m_settings.address ||
                        settings.port != m_settings.port || (settings.enabled && !m_bound);
    const bool newFolder = settings.textfileDirectory != m_settings.textfileDirectory;
    // Stored before build and writeFile run below, because both read m_settings.
    m_settings = settings;

    if (rebind) {
        m_endpoint.close();
        m_bound = false;
        m_listenProblem.clear();
        if (settings.enabled) {
            // A typo must never let the socket layer pick an address, possibly every
            // interface, and serve the readings beyond this machine.
            if (!MetricsEndpoint::isAddress(settings.address))
                m_listenProblem =
                    QStringLiteral("\u201c%1\u201d is not an IP address.").arg(settings.address);
            else if (settings.port < 1 || settings.port > 65535)
                m_listenProblem = QStringLiteral("Port %1 is out of range.").arg(settings.port);
            else if (!m_endpoint.listen(settings.address, static_cast<quint16>(settings.port)))
                m_listenProblem = QStringLiteral("Cannot serve on %1 port %2: %3")
                                      .arg(settings.address)
                                      .arg(settings.port)
                                      .arg(m_endpoint.errorString());
            else
                m_bound = true;
        }
    }
    if (newFolder) {
        // The file left in a folder no longer chosen would be collected as current
        // readings for as long as node_exporter runs.
        if (m_wroteToFolder)
            QFile::remove(
                QDir(m_wroteToFolder.value()).filePath(QLatin1String(MetricsTextfile::kFileName)));
        m_wroteToFolder.reset();
        m_textfileProblem.clear();
        // Cancelling a pending write and invalidating the write clock means the next build writes
        // to the new folder at once, because elapsed is then -1.
        m_writeLater.stop();
        m_sinceWrite.invalidate();
    }
    if (rebind || newFolder) {
        // The text of the readings already recorded, at once, rather than at the next tick.
        if (m_settings.enabled || !m_settings.textfileDirectory.isEmpty())
            build();
        Q_EMIT statusChanged();
    }
}

void MetricsService::readingsChanged() {
    if (!m_settings.enabled && m_settings.textfileDirectory.isEmpty())
        return;
    // A build already pending covers this change too, so any number of calls in one turn leads to
    // a single build.
    if (!m_buildSoon.isActive())
        m_buildSoon.start();
}

void MetricsService::build() {
    const std::vector<MetricsExposition::Reading> readings = m_source();
    const std::string text = MetricsExposition::exposition(readings, ownCost());
    m_text = QByteArray::fromStdString(text);
    ++m_builds;
    m_endpoint.setText(m_text);
    if (m_settings.textfileDirectory.isEmpty())
        return;
    // With refreshInterval 1.0 the gap is 1000 ms; a negative interval counts as 0, so every build
    // writes.
    const double gapMs = std::max(m_settings.refreshInterval, 0.0) * 1000.0;
    const qint64 elapsed = m_sinceWrite.isValid() ? m_sinceWrite.elapsed() : -1;
    if (elapsed < 0 || static_cast<double>(elapsed) >= gapMs) {
        writeFile();
    } else if (!m_writeLater.isActive()) {
        // With 300 ms elapsed the write fires 700 ms later. A running timer is not restarted, and
        // writeFile reads m_text when it fires, so a burst of builds produces one write of the
        // latest text.
        m_writeLater.start(static_cast<int>(std::ceil(gapMs - static_cast<double>(elapsed))));
    }
}

void MetricsService::writeFile() {
    if (m_settings.textfileDirectory.isEmpty())
        return;
    // The clock restarts before the write, so a failed write also counts toward the gap.
    m_sinceWrite.start();
    const QString problem = MetricsTextfile::write(m_settings.textfileDirectory, m_text);
    if (problem.isEmpty()) {
        ++m_writes;
        // Only a successful write records the folder, so only a folder that was really written to
        // is cleaned up later.
        m_wroteToFolder = m_settings.textfileDirectory;
    }
    const QString shown =
        problem.isEmpty()
            ? QString()
            : QStringLiteral("Cannot write to %1: %2").arg(m_settings.textfileDirectory, problem);
    // statusChanged is emitted only when the shown message changes, not on every write.
    if (shown != m_textfileProblem) {
        m_textfileProblem = shown;
        Q_EMIT statusChanged();
    }
}

MetricsExposition::OwnCost MetricsService::ownCost() {
    MetricsExposition::OwnCost cost;
    for (const auto& account : TickLedger::accounts())
        cost.pluginTickSeconds.emplace_back(account->name().toStdString(),
                                            static_cast<double>(account->nanoseconds()) / 1e9);
    // Resident memory is set only when statm was read and parsed; otherwise it stays NaN.
    if (const std::optional<std::string_view> statm = m_statm.read())
        if (const std::optional<double> bytes =
                OwnCost::residentBytes(*statm, ::sysconf(_SC_PAGESIZE)))
            cost.residentBytes = *bytes;
    return cost;
}

void MetricsService::sampleTickAccounts() {
    const double now = static_cast<double>(m_clock.nsecsElapsed()) / 1e9;
    for (const auto& account : TickLedger::accounts())
        m_tickRings[account->name()].push({now, account->nanoseconds()});
    Q_EMIT tickCostsChanged();
}

std::map<QString, std::int64_t> MetricsService::lastMinuteTickNanoseconds() const {
    std::map<QString, std::int64_t> spent;
    for (const auto& [name, ring] : m_tickRings)
        spent[name] = OwnCost::spentOver(ring, 60.0);
    return spent;
}

} // namespace velto
