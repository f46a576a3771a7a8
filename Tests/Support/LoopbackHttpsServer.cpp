/*
 * Scripts an HTTPS endpoint on loopback for tests. Each accepted TLS connection is buffered until
 * its request head ends, then answered from the route table or the default Response, and then
 * closed. The Response factories build the answers that route(), answer(), silent() and flood()
 * store. Every request is recorded for later checks. start() or the two-argument constructor must
 * run first, because url() reads the listening port.
 */
#include "Support/LoopbackHttpsServer.h"

#include <QFile>
#include <QSslKey>
#include <QSslSocket>
#include <Support/TestCertificate.h>
#include <Support/TestEnvironment.h>

namespace velto::test {

// Keeps the default 200 status, reason and RSS content type; only the body and the Content-Length
// choice change.
LoopbackHttpsServer::Response LoopbackHttpsServer::Response::feed(QByteArray body,
                                                                  bool announceLength) {
    Response response;
    response.body = std::move(body);
    response.announceLength = announceLength;
    return response;
}

LoopbackHttpsServer::Response LoopbackHttpsServer::Response::answer(int status, QByteArray reason,
                                                                    QByteArray body) {
    Response response;
    response.status = status;
    response.reason = std::move(reason);
    response.body = std::move(body);
    return response;
}

// Built on answer(), so the body is empty; respond() then sends Content-Length: 0 and the RSS
// content type beside Location.
LoopbackHttpsServer::Response LoopbackHttpsServer::Response::redirect(QByteArray location) {
    Response response = answer(302, "Found");
    response.headers.append({"Location", std::move(location)});
    return response;
}

LoopbackHttpsServer::Response LoopbackHttpsServer::Response::silence() {
    Response response;
    response.neverAnswer = true;
    return response;
}

LoopbackHttpsServer::LoopbackHttpsServer() {
    // One signal may find several queued sockets, so the loop drains them all.
    connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection())
            serve(socket);
    });
}

namespace {

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reason phrases for answer(); any other status, such as 500, goes out as "HTTP/1.1 500 Status".
QByteArray reasonOf(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 304:
        return "Not Modified";
    default:
        return "Status";
    }
}

} // namespace

// Delegates first so the accept handler is connected before listen(), which picks a free port that
// url() reports.
LoopbackHttpsServer::LoopbackHttpsServer(const QString& certificatePath, const QString& keyPath)
    : LoopbackHttpsServer() {
    m_certificatePath = certificatePath;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(readFile(certificatePath)));
    tls.setPrivateKey(QSslKey(readFile(keyPath), QSsl::Ec));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server.setSslConfiguration(tls);
    m_server.listen(QHostAddress::LocalHost);
}

void LoopbackHttpsServer::answer(int status, QByteArray body) {
    m_default = Response::answer(status, reasonOf(status), std::move(body));
    m_default.contentType = "text/plain";
    // 204 and 304 carry no body by definition.
    m_default.announceLength = status != 204 && status != 304;
}

void LoopbackHttpsServer::silent() {
    m_default = Response::silence();
}

void LoopbackHttpsServer::flood(qint64 bytes, bool announceLength) {
    // A valid address buried in white space: only the size makes it no answer.
    m_default = Response::feed("203.0.113.9" + QByteArray(bytes, ' '), announceLength);
    m_default.contentType = "text/plain";
}

QString LoopbackHttpsServer::url() const {
    return QStringLiteral("https://127.0.0.1:%1").arg(m_server.serverPort());
}

bool LoopbackHttpsServer::start() {
    const TestCertificate made =
        makeTestCertificate(makeTempFolder(QStringLiteral("tls")), QStringLiteral("127.0.0.1"),
                            {QStringLiteral("IP:127.0.0.1"), QStringLiteral("DNS:localhost")});
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(made.certificatePath);
    QFile keyFile(made.privateKeyPath);
    if (certificates.size() != 1 || !keyFile.open(QIODevice::ReadOnly))
        return false;
    const QSslKey key(keyFile.readAll(), QSsl::Ec, QSsl::Pem);
    if (key.isNull())
        return false;
    m_certificatePath = made.certificatePath;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificates.front());
    configuration.setPrivateKey(key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server.setSslConfiguration(configuration);
    return m_server.listen(QHostAddress::LocalHost);
}

QUrl LoopbackHttpsServer::url(const QString& path) const {
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
}

void LoopbackHttpsServer::route(const QString& path, Response response) {
    m_routes.insert(path, std::move(response));
}

// Sockets are parented to the server, so they live as long as it does. The shared buffer gathers
// chunks until the blank line that ends the head; later data is ignored, so respond() runs once
// per connection.
void LoopbackHttpsServer::serve(QTcpSocket* socket) {
    socket->setParent(this);
    auto request = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, request] {
        if (request->contains("\r\n\r\n"))
            return;
        *request += socket->readAll();
        if (request->contains("\r\n\r\n"))
            respond(socket, *request);
    });
}

void LoopbackHttpsServer::respond(QTcpSocket* socket, const QByteArray& request) {
    // "GET /path HTTP/1.1"
    const QList<QByteArray> requestLine = request.left(request.indexOf("\r\n")).split(' ');
    const QString path =
        requestLine.size() >= 2 ? QString::fromLatin1(requestLine.at(1)) : QString();
    m_lastRequestLine = request.left(request.indexOf("\r\n"));
    m_lastRequest = request;
    m_requestedPaths.append(path);
    // Routes match the exact request target, query string included, so "/feed?x=1" does not match
    // "/feed"; anything unmatched copies m_default.
    const Response response = m_routes.value(path, m_default);
    // The request is already recorded above, so a silent answer still counts in requests().
    if (response.neverAnswer)
        return;
    // A 200 with a 5-byte body gives "HTTP/1.1 200 OK", Content-Type, Connection: close,
    // Content-Length: 5, then the extra headers, a blank line and the body.
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + response.reason + "\r\n";
    head += "Content-Type: " + response.contentType + "\r\nConnection: close\r\n";
    if (response.announceLength)
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    for (const auto& [name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    socket->write(head + "\r\n" + response.body);
    socket->disconnectFromHost();
}

QUrl SilentServer::url(const QString& path) const {
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
}

} // namespace velto::test
