/*
 * Checks Prometheus text exposition output for tests, line by line with std::regex, and can run
 * promtool on the same text. expositionFault sorts each line into HELP, TYPE or sample, and keeps
 * sets of the families and series seen. It also tracks the current family, so a family that comes
 * back after another one has begun is reported as split. It returns the first fault with its line,
 * or an empty string. promtoolCheck pipes the text to "promtool check metrics" when promtool is on
 * the PATH.
 */
#include "ExpositionChecker.h"

#include <QProcess>
#include <QStandardPaths>
#include <charconv>
#include <regex>
#include <set>

namespace velto::test {
namespace {

const std::regex kName("[a-zA-Z_:][a-zA-Z0-9_:]*");
const std::regex kHelp("# HELP ([a-zA-Z_:][a-zA-Z0-9_:]*) ((?:[^\\\\\n]|\\\\[\\\\n])*)");
const std::regex
    kType("# TYPE ([a-zA-Z_:][a-zA-Z0-9_:]*) (counter|gauge|histogram|summary|untyped)");
// The pattern is a name, optional labels in braces, one blank and a value with no blank. A sample
// with a timestamp after its value therefore matches no pattern.
const std::regex kSample("([a-zA-Z_:][a-zA-Z0-9_:]*)(\\{(.*)\\})? ([^ ]+)");
const std::regex kLabel("([a-zA-Z_][a-zA-Z0-9_]*)=\"((?:[^\"\\\\\n]|\\\\[\\\\\"n])*)\"(,|$)");

// The number must use every character, and from_chars takes no leading '+', so "+1" fails. The
// three words are the spellings of infinity and NaN that the format uses.
bool isValue(const std::string& text) {
    if (text == "+Inf" || text == "-Inf" || text == "NaN") {
        return true;
    }
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

} // namespace

std::string expositionFault(std::string_view text) {
    // Empty text passes. Otherwise every line, the last one included, ends in '\n', so find below
    // never returns npos.
    if (!text.empty() && text.back() != '\n') {
        return "no final line feed";
    }
    // The sets are: families with a HELP, families with a TYPE, families whose block has ended,
    // and each series as its family plus its raw label text.
    std::set<std::string> helped, typed, finished, series;
    std::string current;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line(text.substr(start, end - start));
        start = end + 1;
        const auto fault = [&line](const char* what) { return std::string(what) + ": " + line; };
        std::smatch match;
        std::string family;
        if (std::regex_match(line, match, kHelp)) {
            family = match[1];
            if (!helped.insert(family).second) {
                return fault("second HELP");
            }
        } else if (std::regex_match(line, match, kType)) {
            family = match[1];
            if (!typed.insert(family).second) {
                return fault("second TYPE");
            }
        } else if (std::regex_match(line, match, kSample)) {
            family = match[1];
            // Only a TYPE is required before a sample, not a HELP. The family is the sample's full
            // name, so a suffixed name needs its own TYPE line.
            if (!typed.count(family)) {
                return fault("sample before its TYPE");
            }
            if (!isValue(match[4])) {
                return fault("bad value");
            }
            std::string labels = match[3];
            std::set<std::string> names;
            while (!labels.empty()) {
                std::smatch label;
                // The position check keeps the match at the front, since regex_search alone could
                // skip text it cannot parse.
                if (!std::regex_search(labels, label, kLabel) || label.position(0) != 0) {
                    return fault("bad labels");
                }
                if (!names.insert(label[1]).second) {
                    return fault("label twice");
                }
                labels = label.suffix();
            }
            // The raw label text is the key, so the same labels in another order count as
            // different series.
            if (!series.insert(family + '{' + std::string(match[3]) + '}').second) {
                return fault("series twice");
            }
        } else {
            return fault("not a line of the format");
        }
        // For families a, b, a: when b begins, a is marked finished, and the later a is reported
        // as split.
        if (family != current) {
            if (finished.count(family)) {
                return fault("family split");
            }
            if (!current.empty()) {
                finished.insert(current);
            }
            current = family;
        }
    }
    return {};
}

PromtoolVerdict promtoolCheck(const std::string& text) {
    const QString promtool = QStandardPaths::findExecutable(QStringLiteral("promtool"));
    if (promtool.isEmpty()) {
        // ran stays false, so callers can tell that promtool was not found from a failed check.
        return {};
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(promtool, {QStringLiteral("check"), QStringLiteral("metrics")});
    process.write(text.data(), qint64(text.size()));
    // Closing the write channel gives promtool end of input; without it promtool would wait until
    // the timeout.
    process.closeWriteChannel();
    process.waitForFinished(30000);
    // The exit code and output are read even if the 30 s wait ran out. The output holds stdout and
    // stderr together, because the channels are merged.
    return {true, process.exitCode(), process.readAll().toStdString()};
}

} // namespace velto::test
