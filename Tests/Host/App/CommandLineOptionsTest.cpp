/*
 * Checks how CommandLineOptions::parse turns an argument list into one Request: which Action it
 * picks, which option it reports as unknown, and whether follow is set. The helpers put a program
 * path in front because parse skips the first entry. The cases fix the order of precedence.
 * Reading left to right, the first of Help, Version or an unknown option decides the action.
 * Readings applies only when none of them appears, and --follow counts only together with
 * --readings. The remaining tests check the version line built from the info dictionary, the usage
 * text and the one-line error for an unknown option.
 */
#include "App/CommandLineOptions.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace velto;
using Action = CommandLineOptions::Action;

namespace {

CommandLineOptions::Request parse(const QStringList& arguments) {
    // parse treats the first entry as the program path, so without this prefix the first test
    // argument would be skipped, as the bare "--help" case at the end of the next test shows.
    return CommandLineOptions::parse(QStringList{QStringLiteral("/usr/bin/velto")} + arguments);
}

Action actionFor(const QStringList& arguments) {
    return parse(arguments).action;
}

} // namespace

TEST(CommandLineOptions, TheAppRunsWithItsOwnAndQtsOptionsAndPlainArguments) {
    EXPECT_EQ(actionFor({}), Action::Run);
    // parse does not check the value of --smoke-test-exit-after: empty, non-numeric and negative
    // values all still give Run.
    for (const char* value : {"1", "abc", "", "=3", "-5"})
        EXPECT_EQ(actionFor({QStringLiteral("--smoke-test-exit-after=") + QLatin1String(value)}),
                  Action::Run)
            << value;
    // Qt's options with one dash or two, values apart or after "=".
    EXPECT_EQ(actionFor({QStringLiteral("-platform"), QStringLiteral("offscreen"),
                         QStringLiteral("--style=Fusion"), QStringLiteral("-reverse")}),
              Action::Run);
    // The value of a Qt option is not read as an option, even when it looks like one.
    EXPECT_EQ(actionFor({QStringLiteral("-title"), QStringLiteral("--bogus")}), Action::Run);
    // Arguments without a dash are ignored, and so is everything after "--".
    EXPECT_EQ(actionFor({QStringLiteral("smoke-test-exit-after=1"), QStringLiteral("-"),
                         QStringLiteral("--"), QStringLiteral("--bogus")}),
              Action::Run);
    // The program path is not an option, whatever it is called.
    EXPECT_EQ(CommandLineOptions::parse({QStringLiteral("--help")}).action, Action::Run);
}

TEST(CommandLineOptions, HelpVersionAndUnknownOptionsAreTakenInOrder) {
    EXPECT_EQ(actionFor({QStringLiteral("--help")}), Action::Help);
    EXPECT_EQ(actionFor({QStringLiteral("-h")}), Action::Help);
    EXPECT_EQ(actionFor({QStringLiteral("--version")}), Action::Version);
    // --version comes before --help here and wins. In the next case --help wins over an unknown
    // option that follows it.
    EXPECT_EQ(actionFor({QStringLiteral("--smoke-test-exit-after=1"), QStringLiteral("--version"),
                         QStringLiteral("--help")}),
              Action::Version);
    EXPECT_EQ(actionFor({QStringLiteral("--help"), QStringLiteral("--bogus")}), Action::Help);

    // With the order reversed, the unknown option comes first and decides even though --help
    // follows it, and it is reported whole, "=1" included.
    const CommandLineOptions::Request unknown =
        parse({QStringLiteral("--bogus=1"), QStringLiteral("--help")});
    EXPECT_EQ(unknown.action, Action::UnknownOption);
    EXPECT_EQ(unknown.unknownOption, QStringLiteral("--bogus=1"));
    // Near misses of velto's own options are mistakes, not smoke tests.
    for (const char* option : {"--smoke-test-exit-after", "--SMOKE-TEST-EXIT-AFTER=1", "--Help",
                               "-help", "--versions", "-reverse=1", "-x"})
        EXPECT_EQ(parse({QLatin1String(option)}).unknownOption, QLatin1String(option)) << option;
}

TEST(CommandLineOptions, ReadingsRunAsAClientAndFollowOnlyGoesWithThem) {
    const CommandLineOptions::Request once = parse({QStringLiteral("--readings")});
    EXPECT_EQ(once.action, Action::Readings);
    EXPECT_FALSE(once.follow);
    // --follow before or after, and beside a smoke-test option: still the client.
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("--readings"), QStringLiteral("--follow")},
          QStringList{QStringLiteral("--follow"), QStringLiteral("--smoke-test-exit-after=1"),
                      QStringLiteral("--readings")}}) {
        // --follow and --readings may appear in either order, and the smoke-test option between
        // them does not change the action.
        const CommandLineOptions::Request follow = parse(arguments);
        EXPECT_EQ(follow.action, Action::Readings) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(follow.follow);
    }
    // Help and a mistake still decide first.
    EXPECT_EQ(actionFor({QStringLiteral("--readings"), QStringLiteral("--help")}), Action::Help);
    // Only the exact word "--follow" is known, so a longer one is reported as unknown even next to
    // --readings.
    EXPECT_EQ(parse({QStringLiteral("--readings"), QStringLiteral("--followed")}).unknownOption,
              QStringLiteral("--followed"));
    // Alone, --follow would start the whole application: it is refused instead.
    EXPECT_EQ(parse({QStringLiteral("--follow")}).unknownOption, QStringLiteral("--follow"));
}

TEST(CommandLineOptions, VersionLineNamesVersionAndBuildFromTheInfoDictionary) {
    // versionLine reads CFBundleShortVersionString and CFBundleVersion as strings.
    EXPECT_EQ(CommandLineOptions::versionLine(
                  QJsonObject{{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.4")},
                              {QStringLiteral("CFBundleVersion"), QStringLiteral("27")}}),
              QStringLiteral("velto 1.4 (build 27)"));
    // Values of the wrong JSON type count as missing and each is replaced by "?", so the number
    // 1.4 is not read as "1.4".
    EXPECT_EQ(CommandLineOptions::versionLine(
                  QJsonObject{{QStringLiteral("CFBundleShortVersionString"), 1.4},
                              {QStringLiteral("CFBundleVersion"), QJsonArray{}}}),
              QStringLiteral("velto ? (build ?)"));
    // An empty dictionary gives the same "?" fallback for both fields.
    EXPECT_EQ(CommandLineOptions::versionLine({}), QStringLiteral("velto ? (build ?)"));
}

TEST(CommandLineOptions, UsageListsEveryOptionAndTheErrorIsOneLine) {
    const QString usage = CommandLineOptions::usage();
    for (const char* option :
         {"--smoke-test-exit-after=SECONDS", "--version", "--help", "--readings", "--follow"})
        EXPECT_TRUE(usage.contains(QLatin1String(option))) << option;
    const QString line = CommandLineOptions::unknownOptionLine(QStringLiteral("--bogus"));
    // The error for an unknown option is a single line that names the option and points to "velto
    // --help".
    EXPECT_FALSE(line.contains(QLatin1Char('\n')));
    EXPECT_TRUE(line.contains(QStringLiteral("--bogus")));
    EXPECT_TRUE(line.contains(QStringLiteral("velto --help")));
}
