/*
 * Reads the smoke-test option from the command line as it was typed and builds the prefixed lines
 * the smoke test prints. Both isRequested and exitAfterSeconds match by prefix, so the mode can be
 * on while the seconds are absent.
 */
#include "App/SmokeTest.h"

#include "App/TextOrder.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace velto::SmokeTest {

bool isRequested(const QStringList& arguments) {
    // Matches by prefix only, so an option with an empty or unreadable value still turns the mode
    // on.
    return std::any_of(arguments.begin(), arguments.end(), [](const QString& argument) {
        return argument.startsWith(QLatin1String(kOption));
    });
}

QString defaultsDomain(const QString& bundleIdentifier) {
    return bundleIdentifier + QStringLiteral(".smoke-test");
}

std::optional<double> exitAfterSeconds(const QStringList& arguments) {
    const auto option =
        std::find_if(arguments.begin(), arguments.end(), [](const QString& argument) {
            return argument.startsWith(QLatin1String(kOption));
        });
    if (option == arguments.end())
        return std::nullopt;
    // "--smoke-test-exit-after=2.5" splits into the option name and "2.5"; a bare
    // "--smoke-test-exit-after=" gives one piece and no seconds.
    const QStringList pieces = option->split(QLatin1Char('='), Qt::SkipEmptyParts);
    if (pieces.size() < 2)
        return std::nullopt;

    // from_chars reads the C locale's decimal point whatever the user's locale
    // is. The whole piece must be the number: "2s" is not one.
    QByteArray text = pieces.at(1).toUtf8();
    // from_chars takes no leading plus sign, so "+2" is read here as 2.
    if (text.startsWith('+'))
        text.remove(0, 1);
    double seconds = 0;
    const char* end = text.constData() + text.size();
    const auto [stop, error] =
        std::from_chars(text.constData(), end, seconds, std::chars_format::general);
    // isfinite turns away the "inf" and "nan" that from_chars would accept; a negative value such
    // as "-1" still passes.
    if (error != std::errc{} || stop != end || text.isEmpty() || !std::isfinite(seconds))
        return std::nullopt;
    return seconds;
}

QString loadedWidgetsLine(QStringList ids) {
    // Sorting by code point gives one fixed order for the same ids, whatever order they arrive in.
    std::sort(ids.begin(), ids.end(), codePointLess);
    return QString::fromLatin1(kLoadedWidgetsPrefix) + ids.join(QLatin1Char(','));
}

QString diagnosticLine(const QString& message) {
    return QString::fromLatin1(kDiagnosticPrefix) + message;
}

QString autoApprovedLine(const QString& identity) {
    return QString::fromLatin1(kAutoApprovedPrefix) + identity;
}

} // namespace velto::SmokeTest
