/*
 * Decides from argv, before any application object exists, whether velto runs, prints help or its
 * version, queries the readings, or rejects an option. parse() walks the arguments once, skipping
 * velto's smoke-test option and the Qt options listed here. It returns at the first help, version
 * or unknown option, while --readings and --follow are only noted and settled after the loop.
 * usage(), versionLine() and unknownOptionLine() build the texts the caller prints.
 */
#include "App/CommandLineOptions.h"

#include "App/SmokeTest.h"

#include <CodeSigning/InfoDictionary.h>
#include <array>

namespace velto::CommandLineOptions {

namespace {

// Options QGuiApplication and QApplication take out of argv themselves; Qt
// accepts each with one dash or two.
constexpr std::array kQtFlags{"reverse", "widgetcount", "nograb", "dograb", "sync", "testability"};
// These names take a value, either after '=' in the same argument or as the next argument, which
// parse() then skips.
constexpr std::array kQtOptionsWithValue{"platform",      "platformpluginpath",
                                         "platformtheme", "plugin",
                                         "qmljsdebugger", "qwindowgeometry",
                                         "qwindowicon",   "qwindowtitle",
                                         "session",       "display",
                                         "geometry",      "name",
                                         "title",         "style",
                                         "stylesheet",    "visual",
                                         "fontengine",    "dialogs",
                                         "darkmode"};

template <std::size_t N>
bool contains(const std::array<const char*, N>& names, const QString& name) {
    for (const char* candidate : names)
        if (name == QLatin1String(candidate))
            return true;
    return false;
}

// Yields '?' when the Info dictionary has no text under the key.
QString textOrQuestionMark(const QJsonObject& info, const char* key) {
    return platform::InfoDictionary::string(info, QString::fromLatin1(key))
        .value_or(QStringLiteral("?"));
}

} // namespace

Request parse(const QStringList& arguments) {
    bool readings = false;
    QString follow;
    // Index 0 is the program path, so the walk starts at 1.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--"))
            break;
        // Plain words and a lone '-' are not options and are passed over.
        if (!argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-"))
            continue;
        // Matched by prefix, since the smoke-test option carries its seconds after '='; SmokeTest
        // reads the value itself.
        if (argument.startsWith(QLatin1String(SmokeTest::kOption)))
            continue;
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return {Action::Help, {}};
        if (argument == QLatin1String("--version"))
            return {Action::Version, {}};
        if (argument == QLatin1String("--readings")) {
            readings = true;
            continue;
        }
        if (argument == QLatin1String("--follow")) {
            // Only remembered here: whether --follow is valid depends on --readings, which may
            // come later, as in 'velto --follow --readings'.
            follow = argument;
            continue;
        }

        // Qt accepts one dash or two, so '-style=X' and '--style=X' both give the name 'style'.
        const QString withoutDashes =
            argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        const qsizetype equals = withoutDashes.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? withoutDashes : withoutDashes.left(equals);
        // A bare flag given a value, such as '-sync=1', does not match here and falls through to
        // unknown.
        if (equals < 0 && contains(kQtFlags, name))
            continue;
        if (contains(kQtOptionsWithValue, name)) {
            // When the value should be the next argument and there is none, the increment simply
            // ends the loop.
            if (equals < 0)
                ++i; // the value is the next argument
            continue;
        }
        return {Action::UnknownOption, argument};
    }
    if (readings)
        return {Action::Readings, {}, !follow.isEmpty()};
    // --follow without --readings reaches here and is reported as the unknown option.
    if (!follow.isEmpty())
        return {Action::UnknownOption, follow};
    return {};
}

QString usage() {
    return QStringLiteral(
        "Usage: velto [--smoke-test-exit-after=SECONDS]\n"
        "       velto --readings [--follow]\n"
        "       velto --help | --version\n"
        "\n"
        "Shows live CPU, memory, GPU and network readings in the system tray, or in\n"
        "velto's own bar where no tray runs. Started again while it runs, velto opens\n"
        "the running copy's settings.\n"
        "\n"
        "  --smoke-test-exit-after=SECONDS  start against throw-away settings, approve\n"
        "                                   third-party plug-ins without asking, print\n"
        "                                   the loaded widgets and exit after SECONDS\n"
        "  --readings                       print the running velto's readings once as\n"
        "                                   JSON, from the session bus, and exit\n"
        "  --readings --follow              print them again, one JSON line per change,\n"
        "                                   until interrupted\n"
        "  --version                        print the version and exit\n"
        "  -h, --help                       print this help and exit\n"
        "\n"
        "Qt's own options, such as -platform offscreen, are passed to Qt.");
}

QString versionLine(const QJsonObject& infoDictionary) {
    return QStringLiteral("velto %1 (build %2)")
        .arg(textOrQuestionMark(infoDictionary, "CFBundleShortVersionString"),
             textOrQuestionMark(infoDictionary, "CFBundleVersion"));
}

QString unknownOptionLine(const QString& option) {
    return QStringLiteral("velto: unknown option '%1'; velto --help lists the options").arg(option);
}

} // namespace velto::CommandLineOptions
