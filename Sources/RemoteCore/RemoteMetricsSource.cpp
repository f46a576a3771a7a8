/*
 * Runs one Prometheus query per sample. sample() starts an HttpsGet exchange held in m_exchange,
 * and its completion calls answered(), which turns the body or failure into a snapshot and
 * publishes it. setServer() checks the typed address into m_server or m_serverProblem. A server
 * change, stopping, or destruction drops any exchange under way through dropExchange(). m_exchange
 * is a QPointer, so it reads null once the exchange object is gone.
 */
#include "RemoteCore/RemoteMetricsSource.h"

#include "RemoteCore/RemoteAnswerRules.h"
#include "RemoteCore/RemoteQueryRules.h"

#include <algorithm>

namespace velto {

RemoteMetricsSource::RemoteMetricsSource(RemoteInputs inputs)
    : SampledMetricsSource(FirstReading::AtStart), m_inputs(std::move(inputs)) {}

RemoteMetricsSource::~RemoteMetricsSource() {
    dropExchange();
}

// An interval whose period comes out at 2 s is raised to 5 s.
double RemoteMetricsSource::refreshPeriod(double interval) {
    return std::max(kMinimumInterval, SampledSource::period(interval));
}

void RemoteMetricsSource::setServer(const QString& serverURL, const QString& bearerToken) {
    const QByteArray token = bearerToken.trimmed().toUtf8();
    // The token is compared after trimming, so changing only the spaces around it is no change.
    // The address is compared as typed.
    if (serverURL == m_typedURL && token == m_token)
        return;
    m_typedURL = serverURL;
    m_token = token;
    m_server = QUrl();
    m_serverProblem.clear();
    // A blank address leaves both m_server and m_serverProblem empty, so each tick publishes
    // NotConfigured with no failure.
    if (!serverURL.trimmed().isEmpty()) {
        const auto checked = RemoteQueryRules::serverURL(serverURL);
        if (const QUrl* url = std::get_if<QUrl>(&checked))
            m_server = *url;
        else
            m_serverProblem = std::get<QString>(checked);
    }
    // Dropping the old exchange keeps its answer from being published for the new server.
    dropExchange();
    if (isRunning())
        tick();
}

void RemoteMetricsSource::sample() {
    // A tick while an exchange is under way does nothing.
    if (m_exchange)
        return;
    if (m_server.isEmpty()) {
        RemoteSnapshot snapshot;
        snapshot.failure = m_serverProblem;
        publish(std::move(snapshot));
        return;
    }
    HttpsGet::Request request;
    request.url = RemoteQueryRules::queryURL(m_server, RemoteQueryRules::query());
    request.timeout = m_inputs.deadline;
    request.maxBytes = m_inputs.maxBytes;
    request.accept = "application/json";
    request.helperPath = m_inputs.helperPath;
    request.trustedCertificatesFile = m_inputs.trustedCertificatesFile;
    // Plain http is allowed only when the server address itself is http.
    request.allowPlainHttp = m_server.scheme() == QLatin1String("http");
    request.bearerToken = m_token;
    // Keeps the body of a non-200 answer so that answered() can quote Prometheus' own error.
    request.keepErrorBody = true;
    m_exchange = new HttpsGet(
        std::move(request), [this](HttpsGet::Answer answer) { answered(std::move(answer)); }, this);
}

void RemoteMetricsSource::answered(HttpsGet::Answer answer) {
    // deleteLater rather than delete, since this runs from the exchange's own completion.
    if (m_exchange) {
        m_exchange->deleteLater();
        m_exchange = nullptr;
    }
    RemoteSnapshot snapshot;
    // Starts as Failed; only a body that parses moves it to Answered.
    snapshot.state = RemoteSnapshot::State::Failed;
    if (answer.body) {
        auto parsed = RemoteAnswerRules::parse(*answer.body);
        if (auto* hosts = std::get_if<RemoteAnswerRules::Hosts>(&parsed)) {
            snapshot.state = RemoteSnapshot::State::Answered;
            snapshot.hosts = std::move(hosts->hosts);
            snapshot.hostsNotShown = hosts->notShown;
        } else {
            snapshot.failure = std::get<QString>(std::move(parsed));
        }
    } else {
        // With a server error, the failure gains " Prometheus says: bad_data: parse error at char
        // 3".
        const QString said = RemoteAnswerRules::serverError(answer.errorBody);
        snapshot.failure = said.isEmpty()
                               ? answer.failure
                               : answer.failure + QStringLiteral(" Prometheus says: ") + said;
    }
    publish(std::move(snapshot));
}

void RemoteMetricsSource::stopped() {
    dropExchange();
}

// Deleting a null pointer does nothing, so this is harmless when no exchange is under way.
void RemoteMetricsSource::dropExchange() {
    // Destroying the exchange stops its helper and drops its completion.
    delete m_exchange.data();
    m_exchange = nullptr;
}

} // namespace velto
