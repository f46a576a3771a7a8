#pragma once

#include <QByteArray>
#include <QString>

namespace velto::platform {

/**
 * Whether the display the session names can be reached, decided before the
 * application object is made: Qt ends the process with an abort when the
 * window system it picked does not answer, while velto says so in one line
 * and exits with status 1. Where both an X and a Wayland display are named
 * and only one answers, that one is used.
 */
namespace DisplayReach {

/// What the environment names and what answered.
struct Probe {
    QString chosenPlatform; ///< QT_QPA_PLATFORM as the user set it
    QString x11Display;     ///< DISPLAY
    QString waylandDisplay; ///< WAYLAND_DISPLAY
    bool x11Answers = false;
    bool waylandAnswers = false; ///< the compositor answers and Qt can speak to it
};

/// What to do before the application object is made.
struct Choice {
    QByteArray platform; ///< QT_QPA_PLATFORM to set; empty leaves Qt's own choice
    QString failure;     ///< when not empty: the line to print before exiting with status 1
};

Choice decide(const Probe& probe);

/// Connects to the X display @p display and disconnects; false when it does not answer.
bool x11Answers(const QString& display);
/// True when Qt has its Wayland platform and the compositor @p display answers.
bool waylandAnswers(const QString& display);

/// The probe of this process's environment; only the displays named are tried.
Probe probeEnvironment();

} // namespace DisplayReach
} // namespace velto::platform
