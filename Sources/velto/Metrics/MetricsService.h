#pragma once

#include "Metrics/MetricsEndpoint.h"
#include "Metrics/MetricsExposition.h"
#include "Metrics/OwnCost.h"

#include <GaugeKit/ProcFileReader.h>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace velto {

/**
 * velto's readings for Prometheus: the /metrics endpoint and the file for
 * node_exporter's textfile collector, both from one text built once per change of the
 * readings (never per request, and never by sampling), with velto's own cost appended:
 * each plug-in's tick CPU time from the tick ledger and the resident memory.
 *
 * It follows the settings it is handed: it listens, closes or binds anew when they
 * change, and says what went wrong (the port is taken, the address is none it can bind,
 * the folder cannot be written) in problems the settings window shows. Main thread only.
 */
class MetricsService final : public QObject {
    Q_OBJECT
public:
    struct Settings {
        bool enabled = false;
        QString address = QStringLiteral("127.0.0.1");
        int port = 9101;
        /// Empty writes no file.
        QString textfileDirectory;
        /// Seconds; the file is written at most once in this time.
        double refreshInterval = 1.0;
    };

    /// What the readings are now, in the order they are exposed.
    using Source = std::function<std::vector<MetricsExposition::Reading>()>;

    explicit MetricsService(Source source, QObject* parent = nullptr);
    ~MetricsService() override;

    /// Follows @p settings from now on.
    void apply(const Settings& settings);
    /// The readings changed: the text is built again on the next turn of the event loop,
    /// once however many gauges changed in this one.
    void readingsChanged();

    bool isServing() const { return m_endpoint.isListening(); }
    quint16 port() const { return m_endpoint.port(); }
    /// Why the endpoint does not serve although it should; empty when it does or is off.
    const QString& listenProblem() const { return m_listenProblem; }
    /// Why the last write of the file failed; empty when it worked or none is written. The
    /// file is removed from a folder once another one, or none, is chosen.
    const QString& textfileProblem() const { return m_textfileProblem; }
    /// The text served now.
    const QByteArray& text() const { return m_text; }
    /// Texts built so far and files written.
    int builds() const { return m_builds; }
    int writes() const { return m_writes; }

    /// Each plug-in's tick CPU time over the last minute, in nanoseconds, by plug-in name;
    /// sampled every few seconds from the tick ledger.
    std::map<QString, std::int64_t> lastMinuteTickNanoseconds() const;
    /// Takes a sample of every tick account now (the timer does it every few seconds).
    void sampleTickAccounts();

    MetricsEndpoint& endpoint() { return m_endpoint; }

Q_SIGNALS:
    /// Serving or a problem changed.
    void statusChanged();
    /// A new sample of the plug-ins' tick costs was taken.
    void tickCostsChanged();

private:
    void build();
    void writeFile();
    MetricsExposition::OwnCost ownCost();

    static constexpr std::size_t kTickSamples = 16;
    static constexpr int kTickSampleMs = 5000;

    Source m_source;
    MetricsEndpoint m_endpoint;
    Settings m_settings;
    bool m_bound = false;
    QString m_listenProblem;
    QString m_textfileProblem;
    QByteArray m_text;
    int m_builds = 0;
    int m_writes = 0;
    QTimer m_buildSoon;
    QTimer m_writeLater;
    QElapsedTimer m_sinceWrite;
    /// The folder the file was last written to, so that it is taken away with the folder.
    std::optional<QString> m_wroteToFolder;
    ProcFileReader m_statm{"/proc/self/statm"};
    QTimer m_tickSampler;
    QElapsedTimer m_clock;
    std::map<QString, OwnCost::TickRing<kTickSamples>> m_tickRings;
};

} // namespace velto
