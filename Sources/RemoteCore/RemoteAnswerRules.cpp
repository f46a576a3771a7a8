/*
 * Turns a Prometheus instant-query answer into a list of hosts, or into a one-line message saying
 * why it cannot. parse() checks the answer's shape step by step through JsonTree, groups each
 * series' sample by its instance label and its velto label, then builds one RemoteHost per
 * instance that has an up figure. serverError() reuses the same error reading for callers that
 * want only the server's refusal.
 */
#include "RemoteCore/RemoteAnswerRules.h"

#include "RemoteCore/JsonTree.h"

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

std::optional<Figure> figureNamed(std::string_view name) {
    if (name == "up")
        return Figure::Up;
    if (name == "cpu")
        return Figure::CPU;
    if (name == "memory")
        return Figure::Memory;
    if (name == "rx")
        return Figure::Rx;
    if (name == "tx")
        return Figure::Tx;
    return std::nullopt;
}

// Collapses runs of whitespace, then keeps 199 characters plus an ellipsis when over the limit, so
// a 300-character text becomes exactly 200.
QString oneLine(QString text) {
    text = text.simplified();
    if (text.size() > kMaxErrorText)
        text = text.left(kMaxErrorText - 1) + QChar(0x2026);
    return text;
}

// A sample's value as Prometheus writes it: a decimal, "NaN", "+Inf" or "-Inf". A number
// too large for a double is an infinity of its sign. Whatever the locale says.
std::optional<double> sampleValue(std::string_view text) {
    // The named forms are matched first; a leading '+' is stripped by hand because from_chars does
    // not accept it.
    if (text == "NaN")
        return kNaN;
    if (text == "+Inf" || text == "Inf")
        return std::numeric_limits<double>::infinity();
    if (text == "-Inf")
        return -std::numeric_limits<double>::infinity();
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+')
        ++first;
    double value = 0.0;
    const auto [end, error] = std::from_chars(first, last, value);
    // The whole text must be consumed, so "1.5x" and an empty text are refused.
    if (end != last || first == last)
        return std::nullopt;
    if (error == std::errc::result_out_of_range) {
        // Too small rounds to zero; too large is an infinity.
        if (text.find("e-") != std::string_view::npos || text.find("E-") != std::string_view::npos)
            return 0.0;
        return text.front() == '-' ? -std::numeric_limits<double>::infinity()
                                   : std::numeric_limits<double>::infinity();
    }
    if (error != std::errc())
        return std::nullopt;
    return value;
}

// Shares are clamped to [0, 1], so 1.2 becomes 1; a NaN or infinite value becomes NaN.
double share(double value) {
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : kNaN;
}

// Rates keep any finite value of 0 or more; negative or non-finite ones become NaN.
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
        // Reached only for a value outside the enum, which the switch has no case for.
        return up;
    }
};

QString malformed(const char* what) {
    return QStringLiteral("The server's answer is not a Prometheus query result: %1.")
        .arg(QLatin1String(what));
}

std::optional<QString> errorOf(const JsonTree::Tree& tree) {
    const JsonTree::Node* status = tree.member(tree.root(), "status");
    // Anything but a status of "error" is not an error answer, a missing status included.
    if (!status || JsonTree::Tree::string(*status) != QLatin1String("error"))
        return std::nullopt;
    const JsonTree::Node* typeNode = tree.member(tree.root(), "errorType");
    const JsonTree::Node* errorNode = tree.member(tree.root(), "error");
    const QString type = typeNode ? JsonTree::Tree::string(*typeNode) : QString();
    const QString error = errorNode ? JsonTree::Tree::string(*errorNode) : QString();
    // Joins type and message as "type: error" when both are there, e.g. "bad_data: parse error";
    // either one alone stands by itself.
    QString text = type.isEmpty() ? error : error.isEmpty() ? type : type + ": " + error;
    if (text.trimmed().isEmpty())
        text = QStringLiteral("no reason given");
    return oneLine(text);
}

bool isString(const JsonTree::Node* node, std::string_view text) {
    // An escaped string never matches, even one that would decode to the same text.
    return node && node->kind == JsonTree::Kind::String && !node->escaped && node->text == text;
}

} // namespace

QString serverError(const QByteArray& body) {
    JsonTree::Tree tree;
    // Text that is not JSON, or that is not an error answer, gives an empty string.
    if (JsonTree::parse(std::string_view(body.constData(), std::size_t(body.size())), tree))
        return {};
    return errorOf(tree).value_or(QString());
}

std::variant<Hosts, QString> parse(const QByteArray& body) {
    using JsonTree::Kind;
    using JsonTree::Node;
    // One tree per thread, kept: its nodes' memory serves every refresh.
    thread_local JsonTree::Tree tree;
    // The nodes point into body, which lives for this call; the next parse on this thread clears
    // them.
    if (const auto failure =
            JsonTree::parse(std::string_view(body.constData(), std::size_t(body.size())), tree))
        return QStringLiteral("The server's answer is not valid JSON (%1 at byte %2).")
            .arg(QLatin1String(failure->what))
            .arg(failure->offset);
    if (tree.root().kind != Kind::Object)
        return malformed("no object at the top");
    // An error answer is reported before the success check, so its reason wins over the general
    // message.
    if (const std::optional<QString> failure = errorOf(tree))
        return QStringLiteral("The server refused the query: %1").arg(*failure);
    if (!isString(tree.member(tree.root(), "status"), "success"))
        return malformed("no \"status\" of success or error");
    const Node* data = tree.member(tree.root(), "data");
    if (!data || data->kind != Kind::Object)
        return malformed("no \"data\" object");
    if (!isString(tree.member(*data, "resultType"), "vector"))
        return malformed("the result is not an instant vector");
    const Node* result = tree.member(*data, "result");
    if (!result || result->kind != Kind::Array)
        return malformed("no \"result\" list");

    std::map<QString, Figures> byInstance;
    // One malformed series fails the whole answer, while a well-formed one without an instance or
    // a known velto figure is skipped.
    for (std::uint32_t at = result->child; at != 0; at = tree.nodes[at].next) {
        const Node& entry = tree.nodes[at];
        if (entry.kind != Kind::Object)
            return malformed("a series that is not an object");
        const Node* metric = tree.member(entry, "metric");
        const Node* value = tree.member(entry, "value");
        if (!metric || metric->kind != Kind::Object)
            return malformed("a series without labels");
        const Node* time = value && value->kind == Kind::Array && value->child
                               ? &tree.nodes[value->child]
                               : nullptr;
        const Node* text = time && time->next ? &tree.nodes[time->next] : nullptr;
        if (!text || time->kind != Kind::Number || text->kind != Kind::String || text->next)
            return malformed("a sample that is not [time, \"value\"]");
        // An escaped sample string is refused rather than decoded.
        const std::optional<double> number = text->escaped ? std::nullopt : sampleValue(text->text);
        if (!number)
            return malformed("a sample value that is not a number");
        const Node* instanceNode = tree.member(*metric, "instance");
        const Node* figureNode = tree.member(*metric, "velto");
        const std::optional<Figure> figure =
            figureNode && figureNode->kind == Kind::String && !figureNode->escaped
                ? figureNamed(figureNode->text)
                : std::nullopt;
        // Series of other queries, or without a target, name no host.
        if (!instanceNode || instanceNode->kind != Kind::String || instanceNode->text.empty() ||
            !figure)
            continue;
        // Hosts are keyed by the decoded instance name; of two samples for one instance and
        // figure, the first is kept.
        std::optional<double>& slot = byInstance[JsonTree::Tree::string(*instanceNode)][*figure];
        if (!slot)
            slot = *number;
    }

    Hosts hosts;
    // std::map orders instances by name, so which hosts pass the kMaxHosts cap follows that order;
    // instances with no up figure are dropped without being counted.
    for (auto& [instance, figures] : byInstance) {
        if (!figures.up)
            continue;
        if (hosts.hosts.size() == kMaxHosts) {
            ++hosts.notShown;
            continue;
        }
        RemoteHost host;
        host.instance = instance;
        // An up value of 0.5 or more counts as up, and NaN counts as down; a down host gets no
        // cpu, memory or rate figures set here.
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
