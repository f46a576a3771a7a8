/*
 * Runs one HTTPS GET through a QNetworkAccessManager and turns its outcome into a single Result.
 * The constructor configures and sends the request, arms a deadline timer and wires three reply
 * signals. checkAnnouncedLength and readBody enforce the size cap, and replyFinished sorts the
 * reply into success or failure. Every path, including the deadline and the cap, ends in complete,
 * which uses m_done to stop all later signals and delivers the completion on a queued call.
 */
#include "Updates/HttpsDownload.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace velto::platform {

namespace {

// Only used by NoLessSafeRedirectPolicy; with an Authorization header no redirect is followed at
// all.
constexpr int kMaxRedirects = 5;

// Formats with three significant digits: 30000 ms gives "30", 1500 gives "1.5", 12345 gives
// "12.3".
QString secondsText(std::chrono::milliseconds duration) {
    return QString::number(static_cast<double>(duration.count()) / 1000.0, 'g', 3);
}

} // namespace

HttpsDownload::HttpsDownload(QNetworkAccessManager& manager, const QUrl& url,
                             const Options& options, Limits limits, Completion completion,
                             QObject* parent)
    : QObject(parent), m_url(url), m_limits(limits), m_completion(std::move(completion)) {
    QNetworkRequest request(url);
    // A copy, so the caller's configuration keeps its own mode while this request always verifies
    // the peer.
    QSslConfiguration verified = options.tls;
    verified.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(verified);
    // ManualRedirectPolicy makes a redirect end the reply with its 3xx status, which replyFinished
    // then reports as "answered 302" and so on.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         options.authorization.isEmpty() ? QNetworkRequest::NoLessSafeRedirectPolicy
                                                         : QNetworkRequest::ManualRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    // Always goes to the network and handles cookies manually, so no cached body is reused and no
    // cookie is sent or stored.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    if (!options.accept.isEmpty())
        request.setRawHeader("Accept", options.accept);
    if (!options.authorization.isEmpty())
        request.setRawHeader("Authorization", options.authorization);

    m_deadline.setSingleShot(true);
    // A coarse timer may fire up to 5% early: a deadline is never reported before it passed.
    m_deadline.setTimerType(Qt::PreciseTimer);
    // The timer starts before get(), so the limit covers lookup, connect, handshake and transfer
    // together.
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        abandon(QStringLiteral("%1 did not answer within %2 seconds.")
                    .arg(m_url.host(), secondsText(m_limits.timeout)));
    });
    m_deadline.start(m_limits.timeout);

    m_reply = manager.get(request);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &HttpsDownload::checkAnnouncedLength);
    connect(m_reply, &QNetworkReply::readyRead, this, &HttpsDownload::readBody);
    connect(m_reply, &QNetworkReply::finished, this, &HttpsDownload::replyFinished);
}

// m_done is set first so that nothing reached during the abort can complete. Signals are
// disconnected before abort() so that its finished signal does not reach replyFinished.
HttpsDownload::~HttpsDownload() {
    m_done = true;
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        delete m_reply;
    }
}

// Rejects an oversized answer from its Content-Length before the body is read. Without the header
// the QVariant is invalid, and only readBody enforces the cap.
void HttpsDownload::checkAnnouncedLength() {
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > m_limits.maxBytes)
        abandon(QStringLiteral("The answer from %1 is larger than %2 bytes.")
                    .arg(m_url.host())
                    .arg(m_limits.maxBytes));
}

// Example: with maxBytes 1000 and 600 bytes held, at most 401 more are read; reaching 1001
// abandons the download.
void HttpsDownload::readBody() {
    if (m_done)
        return;
    // Read no more than one byte past the cap: enough to know it was exceeded.
    m_body += m_reply->read(m_limits.maxBytes + 1 - m_body.size());
    if (m_body.size() > m_limits.maxBytes)
        abandon(QStringLiteral("The answer from %1 is larger than %2 bytes.")
                    .arg(m_url.host())
                    .arg(m_limits.maxBytes));
}

void HttpsDownload::replyFinished() {
    if (m_done)
        return;
    // Drains bytes that arrived without a readyRead so none are lost, and the cap can still trip
    // here.
    readBody();
    if (m_done)
        return;
    // Raised by NoLessSafeRedirectPolicy for an https-to-http redirect.
    if (m_reply->error() == QNetworkReply::InsecureRedirectError) {
        complete(Result<QByteArray>::failure(
            QStringLiteral("%1 redirected to an insecure address.").arg(m_url.host())));
        return;
    }
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Checked before the error switch, so a 404 is reported with its status and reason instead of
    // Qt's generic error text. The status is invalid when no HTTP answer came, which leaves it to
    // the switch.
    if (status.isValid() && status.toInt() != 200) {
        QString answer = QString::number(status.toInt());
        const QString reason = m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute)
                                   .toString()
                                   .trimmed()
                                   .left(80);
        if (!reason.isEmpty())
            answer += QLatin1Char(' ') + reason;
        // Keeps what was read, for errorBody(); it was already capped by readBody.
        m_errorBody = std::move(m_body);
        complete(Result<QByteArray>::failure(
            QStringLiteral("The server at %1 answered %2.").arg(m_url.host(), answer)));
        return;
    }
    switch (m_reply->error()) {
    case QNetworkReply::NoError:
        complete(std::move(m_body));
        return;
    case QNetworkReply::SslHandshakeFailedError:
        complete(
            Result<QByteArray>::failure(QStringLiteral("The secure connection to %1 failed: %2")
                                            .arg(m_url.host(), m_reply->errorString())));
        return;
    default:
        // User info and query are removed from the shown address, so credentials or tokens in the
        // URL are not displayed.
        complete(Result<QByteArray>::failure(
            QStringLiteral("Could not fetch %1: %2")
                .arg(m_url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery),
                     m_reply->errorString())));
        return;
    }
}

// Shared by the deadline and both size checks. Disconnecting before abort() keeps abort's own
// signals out of replyFinished.
void HttpsDownload::abandon(const QString& reason) {
    if (m_done)
        return;
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
    complete(Result<QByteArray>::failure(reason));
}

// The single exit point: m_done makes any second call a no-op. The reply is released with
// deleteLater because this may run inside one of its signals.
void HttpsDownload::complete(Result<QByteArray> result) {
    if (m_done)
        return;
    m_done = true;
    m_deadline.stop();
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    // Delivered on the next turn, so that the owner never hears back from
    // inside a network signal or from inside its own call.
    QMetaObject::invokeMethod(
        this,
        [this, result = std::move(result)]() mutable {
            // std::exchange empties m_completion, so the callback can run at most once. Because
            // the call is queued with this object as context, it does not run once the object has
            // been destroyed.
            if (Completion completion = std::exchange(m_completion, nullptr))
                completion(std::move(result));
        },
        Qt::QueuedConnection);
}

} // namespace velto::platform
