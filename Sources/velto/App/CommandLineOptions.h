#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace velto {

/**
 * What velto's command line asks for, decided before the application object
 * exists, so that --help, --version and a mistyped option never start the app
 * or hand over to a running copy. Pure.
 *
 * velto's options are --smoke-test-exit-after=SECONDS (any value; SmokeTest
 * reads it), --help (or -h), --version, and --readings with or without
 * --follow (which means nothing alone, so it is unknown without --readings). Qt's own options
 * (-platform X,
 * --style=X, -reverse, ...) pass through to Qt. Other arguments that do not
 * begin with "-" are ignored, as is everything after "--".
 */
namespace CommandLineOptions {

enum class Action { Run, Help, Version, Readings, UnknownOption };

struct Request {
    Action action = Action::Run;
    /// The offending argument, for UnknownOption.
    QString unknownOption;
    /// For Readings: --follow was given too.
    bool follow = false;
};

/// Exit status for an unknown option, as getopt-style tools use it.
inline constexpr int kUsageErrorStatus = 2;

/**
 * Reads @p arguments (the program path first) in order; the first --help,
 * --version or unknown option decides.
 */
Request parse(const QStringList& arguments);

/// The --help text, without a final newline.
QString usage();

/**
 * "velto <CFBundleShortVersionString> (build <CFBundleVersion>)", each value
 * "?" when the Info dictionary lacks it or holds something other than text.
 */
QString versionLine(const QJsonObject& infoDictionary);

/// The one line for an unknown option: names it and points to --help.
QString unknownOptionLine(const QString& option);

} // namespace CommandLineOptions
} // namespace velto
