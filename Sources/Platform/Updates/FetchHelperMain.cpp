// velto-fetch: the download helper. One HTTPS GET per run, so that the app and
// its plug-ins never load a TLS stack of their own (see VeltoPluginKit/HttpsGet.h).
//
//   velto-fetch --timeout-ms N --max-bytes N [--accept TYPES] [--ca-file PEM]
//               [--allow-http] [--token-stdin] [--error-body] -- URL
//
// The body of a 200 answer goes to stdout and the exit status is 0; any failure
// prints one line saying why on stderr and exits 1; bad arguments exit 2.
// --allow-http lets a plain http address through (https is verified as always);
// --token-stdin reads a bearer token from the first line of stdin, so that it never
// shows on a command line; --error-body writes the body of an answer other than 200
// to stdout as well and then exits 3.
#include "Updates/HttpsDownload.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QSslCertificate>
#include <QStringList>
#include <cstdio>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

struct Arguments {
    QUrl url;
    velto::platform::HttpsDownload::Limits limits{};
    QByteArray accept;
    QString caFile;
    bool allowHttp = false;
    bool tokenOnStdin = false;
    bool errorBody = false;
};

constexpr int kErrorBodyExit = 3;
// A bearer token longer than this is no token.
constexpr qint64 kMaxTokenBytes = 16 * 1024;

std::optional<qint64> numberAtLeast(const QString& text, qint64 least) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < least)
        return std::nullopt;
    return value;
}

std::optional<Arguments> parseArguments(const QStringList& list) {
    Arguments parsed;
    bool haveTimeout = false;
    bool haveCap = false;
    for (qsizetype i = 1; i < list.size(); ++i) {
        const QString& option = list[i];
        if (option == QLatin1String("--")) {
            if (i + 2 != list.size())
                return std::nullopt;
            parsed.url = QUrl(list[i + 1], QUrl::StrictMode);
            break;
        }
        if (option == QLatin1String("--allow-http")) {
            parsed.allowHttp = true;
            continue;
        }
        if (option == QLatin1String("--token-stdin")) {
            parsed.tokenOnStdin = true;
            continue;
        }
        if (option == QLatin1String("--error-body")) {
            parsed.errorBody = true;
            continue;
        }
        if (i + 1 >= list.size())
            return std::nullopt;
        const QString& value = list[++i];
        if (option == QLatin1String("--timeout-ms")) {
            const std::optional<qint64> ms = numberAtLeast(value, 1);
            if (!ms)
                return std::nullopt;
            parsed.limits.timeout = std::chrono::milliseconds(*ms);
            haveTimeout = true;
        } else if (option == QLatin1String("--max-bytes")) {
            const std::optional<qint64> bytes = numberAtLeast(value, 0);
            if (!bytes)
                return std::nullopt;
            parsed.limits.maxBytes = *bytes;
            haveCap = true;
        } else if (option == QLatin1String("--accept")) {
            parsed.accept = value.toLatin1();
        } else if (option == QLatin1String("--ca-file")) {
            parsed.caFile = value;
        } else {
            return std::nullopt;
        }
    }
    if (!haveTimeout || !haveCap || !parsed.url.isValid())
        return std::nullopt;
    return parsed;
}

// stderr carries the one reason line; Qt's own messages would mix into it.
void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

int failWith(const QString& reason) {
    std::fputs(qPrintable(reason.section(QLatin1Char('\n'), 0, 0) + QLatin1Char('\n')), stderr);
    return 1;
}

bool writeAll(const QByteArray& bytes) {
    return std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout) ==
               static_cast<size_t>(bytes.size()) &&
           std::fflush(stdout) == 0;
}

// The first line of stdin; absent when it is empty, too long or holds a byte that
// a header cannot carry (a line break in it would start a header of its own).
std::optional<QByteArray> tokenFromStdin() {
    QByteArray line;
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
        if (line.size() >= kMaxTokenBytes)
            return std::nullopt;
        line += static_cast<char>(c);
    }
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty())
        return std::nullopt;
    for (const char c : line)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f)
            return std::nullopt;
    return line;
}

} // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(quiet);
    QCoreApplication app(argc, argv);
    const std::optional<Arguments> arguments = parseArguments(QCoreApplication::arguments());
    if (!arguments) {
        std::fputs("usage: velto-fetch --timeout-ms N --max-bytes N [--accept TYPES] "
                   "[--ca-file PEM] [--allow-http] [--token-stdin] [--error-body] -- URL\n",
                   stderr);
        return 2;
    }
    const QUrl& url = arguments->url;
    const bool plain = arguments->allowHttp && url.scheme() == QLatin1String("http");
    if ((url.scheme() != QLatin1String("https") && !plain) || url.host().isEmpty())
        return failWith(QStringLiteral("\"%1\" is not an https address.")
                            .arg(url.toString(QUrl::RemoveUserInfo)));

    velto::platform::HttpsDownload::Options options{
        QSslConfiguration::defaultConfiguration(), arguments->accept, {}};
    if (arguments->tokenOnStdin) {
        const std::optional<QByteArray> token = tokenFromStdin();
        if (!token)
            return failWith(QStringLiteral("The token is empty or holds characters that "
                                           "cannot be sent."));
        options.authorization = "Bearer " + *token;
    }
    if (!arguments->caFile.isEmpty()) {
        const QList<QSslCertificate> authorities =
            QSslCertificate::fromPath(arguments->caFile, QSsl::Pem);
        if (authorities.isEmpty())
            return failWith(
                QStringLiteral("No certificate could be read from %1.").arg(arguments->caFile));
        options.tls.setCaCertificates(authorities);
    }

    QNetworkAccessManager manager;
    int status = 1;
    std::unique_ptr<velto::platform::HttpsDownload> download;
    download = std::make_unique<velto::platform::HttpsDownload>(
        manager, url, options, arguments->limits, [&](velto::platform::Result<QByteArray> body) {
            if (body) {
                status = writeAll(body.value()) ? 0 : 1;
            } else {
                status = failWith(body.error());
                if (arguments->errorBody && !download->errorBody().isEmpty() &&
                    writeAll(download->errorBody()))
                    status = kErrorBodyExit;
            }
            QCoreApplication::quit();
        });
    app.exec();
    // Nothing is left to do or to save: skip tearing down the network stack and its
    // thread, which costs more CPU than the exchange on an idle machine.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}
