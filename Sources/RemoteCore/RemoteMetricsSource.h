#pragma once

#include "RemoteCore/RemoteSnapshot.h"

#include <QPointer>
#include <QUrl>
#include <VeltoPluginKit/HttpsGet.h>
#include <VeltoPluginKit/SampledMetricsSource.h>
#include <chrono>

namespace velto {

/// How the remote gauge reaches its server.
struct RemoteInputs {
    /// The whole exchange, from starting the helper to the last byte.
    std::chrono::milliseconds deadline{4000};
    qint64 maxBytes = 2 * 1024 * 1024;
    /// The download helper; empty means the one in the running app.
    QString helperPath;
    /// Certificate authorities trusted for https; empty trusts the system's.
    QString trustedCertificatesFile;
};

/**
 * Asks a Prometheus server for its hosts on a main-loop timer and publishes them as
 * latest(). A refresh sends RemoteQueryRules::query() through the download helper, off
 * the main thread, within the deadline and the size cap; its answer is parsed and
 * published on the main thread. Never more than one exchange is under way: a tick while
 * one is, does nothing.
 *
 * Without a server, or with one that cannot be asked, every tick publishes
 * State::NotConfigured (with the reason as failure for a bad address). A refresh that
 * fails (no connection, the deadline, an HTTP or a Prometheus error, an answer that does
 * not parse) publishes State::Failed with one line saying so.
 */
class RemoteMetricsSource : public SampledMetricsSource<RemoteSnapshot> {
    Q_OBJECT
public:
    /// Refreshes come no faster than this, in seconds, whatever the interval.
    static constexpr double kMinimumInterval = 5.0;

    explicit RemoteMetricsSource(RemoteInputs inputs = {});
    ~RemoteMetricsSource() override;

    /// Samples every max(5 s, @p interval), the first at once.
    void start(double interval) { SampledMetricsSource::start(refreshPeriod(interval)); }
    static double refreshPeriod(double interval);

    /// The server to ask, as the user typed it, and the bearer token (empty for none).
    /// A change drops an exchange under way and, while running, asks the new server at once.
    void setServer(const QString& serverURL, const QString& bearerToken);

    /// Whether an exchange is under way.
    bool isAsking() const { return m_exchange != nullptr; }

    /// Takes @p answer as the end of a refresh: what a completed exchange calls.
    void answered(HttpsGet::Answer answer);

private:
    void sample() override;
    void stopped() override;
    void dropExchange();

    RemoteInputs m_inputs;
    QString m_typedURL;
    QUrl m_server;
    QString m_serverProblem;
    QByteArray m_token;
    QPointer<HttpsGet> m_exchange;
};

} // namespace velto
