#include "RemoteCore/RemoteAnswerRules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

namespace velto::RemoteAnswerRules {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Texts from the server go into one line for people; longer ones are cut.
constexpr qsizetype kMaxErrorText = 200;

enum class Figure { Up, CPU, Memory, Rx, Tx };

std::optional<Figure> figureNamed(const QString& name) {
    if (name == QLatin1String("up"))
        return Figure::Up;
    if (name == QLatin1String("cpu"))
        return Figure::CPU;
    if (name == QLatin1String("memory"))
        return Figure::Memory;
    if (name == QLatin1String("rx"))
        return Figure::Rx;
    if (name == QLatin1String("tx"))
        return Figure::Tx;
    return std::nullopt;
}

QString oneLine(QString text) {
    text = text.simplified();
    if (text.size() > kMaxErrorText)
        text = text.left(kMaxErrorText - 1) + QChar(0x2026);
    return text;
}

// A sample's value as Prometheus writes it: a decimal, "NaN", "+Inf" or "-Inf". A number
// too large for a double is an infinity of its sign. Whatever the locale says.
std::optional<double> sampleValue(const QString& text) {
    if (text == QLatin1String("NaN"))
        return kNaN;
    if (text == QLatin1String("+Inf") || text == QLatin1String("Inf"))
        return std::numeric_limits<double>::infinity();
    if (text == QLatin1String("-Inf"))
        return -std::numeric_limits<double>::infinity();
    const QByteArray latin = text.toLatin1();
    const char* first = latin.constData();
    const char* last = first + latin.size();
    if (first != last && *first == '+')
        ++first;
    double value = 0.0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (end != last || first == last)
        return std::nullopt;
    if (error == std::errc::result_out_of_range) {
        // Too small rounds to zero; too large is an infinity.
        const bool tiny = latin.contains("e-") || latin.contains("E-");
        if (tiny)
            return 0.0;
        return latin.startsWith('-') ? -std::numeric_limits<double>::infinity()
                                     : std::numeric_limits<double>::infinity();
    }
    if (error != std::errc())
        return std::nullopt;
    return value;
}

double share(double value) {
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : kNaN;
}

double rate(double value) {
    return std::isfinite(value) && value >= 0.0 ? value : kNaN;
}

struct Figures {
    std::optional<double> up, cpu, memory, rx, tx;

    std::optional<double>& operator[](Figure figure) {
        switch (figure) {
        case Figure::Up:
            return up;
        case Figure::CPU:
            return cpu;
        case Figure::Memory:
            return memory;
        case Figure::Rx:
            return rx;
        case Figure::Tx:
            return tx;
        }
        return up;
    }
};

QString malformed(const char* what) {
    return QStringLiteral("The server's answer is not a Prometheus query result: %1.")
        .arg(QLatin1String(what));
}

std::optional<QString> errorOf(const QJsonObject& root) {
    if (root.value(QLatin1String("status")).toString() != QLatin1String("error"))
        return std::nullopt;
    const QString type = root.value(QLatin1String("errorType")).toString();
    const QString error = root.value(QLatin1String("error")).toString();
    QString text = type.isEmpty() ? error : error.isEmpty() ? type : type + ": " + error;
    if (text.trimmed().isEmpty())
        text = QStringLiteral("no reason given");
    return oneLine(text);
}

} // namespace

QString serverError(const QByteArray& body) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return {};
    return errorOf(document.object()).value_or(QString());
}

std::variant<Hosts, QString> parse(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return QStringLiteral("The server's answer is not valid JSON (%1 at byte %2).")
            .arg(error.errorString())
            .arg(error.offset);
    if (!document.isObject())
        return malformed("no object at the top");
    const QJsonObject root = document.object();
    if (const std::optional<QString> failure = errorOf(root))
        return QStringLiteral("The server refused the query: %1").arg(*failure);
    if (root.value(QLatin1String("status")).toString() != QLatin1String("success"))
        return malformed("no \"status\" of success or error");
    const QJsonValue data = root.value(QLatin1String("data"));
    if (!data.isObject())
        return malformed("no \"data\" object");
    if (data[QLatin1String("resultType")].toString() != QLatin1String("vector"))
        return malformed("the result is not an instant vector");
    const QJsonValue result = data[QLatin1String("result")];
    if (!result.isArray())
        return malformed("no \"result\" list");

    std::map<QString, Figures> byInstance;
    for (const QJsonValue entry : result.toArray()) {
        if (!entry.isObject())
            return malformed("a series that is not an object");
        const QJsonValue metric = entry[QLatin1String("metric")];
        const QJsonValue value = entry[QLatin1String("value")];
        if (!metric.isObject())
            return malformed("a series without labels");
        if (!value.isArray() || value.toArray().size() != 2 || !value[0].isDouble() ||
            !value[1].isString())
            return malformed("a sample that is not [time, \"value\"]");
        const std::optional<double> number = sampleValue(value[1].toString());
        if (!number)
            return malformed("a sample value that is not a number");
        const QString instance = metric[QLatin1String("instance")].toString();
        const std::optional<Figure> figure = figureNamed(metric[QLatin1String("velto")].toString());
        // Series of other queries, or without a target, name no host.
        if (instance.isEmpty() || !figure)
            continue;
        std::optional<double>& slot = byInstance[instance][*figure];
        if (!slot)
            slot = *number;
    }

    Hosts hosts;
    for (auto& [instance, figures] : byInstance) {
        if (!figures.up)
            continue;
        if (hosts.hosts.size() == kMaxHosts) {
            ++hosts.notShown;
            continue;
        }
        RemoteHost host;
        host.instance = instance;
        host.up = *figures.up >= 0.5;
        if (host.up) {
            host.cpu = share(figures.cpu.value_or(kNaN));
            host.memory = share(figures.memory.value_or(kNaN));
            host.rxBytesPerSecond = rate(figures.rx.value_or(kNaN));
            host.txBytesPerSecond = rate(figures.tx.value_or(kNaN));
        }
        hosts.hosts.push_back(std::move(host));
    }
    return hosts;
}

} // namespace velto::RemoteAnswerRules
