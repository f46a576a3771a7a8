/*
 * Provides the application object that hands exceptions escaping an event handler to a fault
 * handler, along with the process-wide startup steps around it. chooseDisplayPlatform works
 * through the environment, so it has to run before the QApplication is constructed. The other
 * helpers act on the running application and its event loop.
 */
#include "Session/Application.h"

#include "Session/DisplayReach.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

namespace velto::platform {

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

GuardedApplication* GuardedApplication::instance() {
    return dynamic_cast<GuardedApplication*>(QCoreApplication::instance());
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // The event counts as handled: its handler ran and gave up.
        if (m_faultHandler && m_faultHandler(receiver))
            return true;
        // A bare throw passes on the original exception object unchanged when there is no handler
        // or the handler declines.
        throw;
    }
}

namespace Application {

QString chooseDisplayPlatform() {
    const DisplayReach::Choice choice = DisplayReach::decide(DisplayReach::probeEnvironment());
    if (!choice.platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", choice.platform);
    return choice.failure;
}

void quietQtMessages() {
    if (qEnvironmentVariableIsSet("VELTO_QT_MESSAGES"))
        return;
    // Debug, info and warning messages are dropped; only critical and fatal ones reach stderr, in
    // the local encoding.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    });
}

void makeAccessory() {
    QApplication::setQuitOnLastWindowClosed(false);
}

void activateIgnoringOtherApps() {
    if (QWidget* window = QApplication::activeWindow())
        window->raise();
}

void runOnMainQueue(double seconds, std::function<void()> work, QObject* context) {
    // QTimer counts in int milliseconds: clamp to what it can hold, about 24 days.
    constexpr double maxMilliseconds = static_cast<double>(std::numeric_limits<int>::max());
    // Non-finite delays become the longest one, and negative ones become zero: 1.5 gives 1500 ms,
    // -2 gives 0, and 3000000 gives 3e9 ms, clamped to 2147483647.
    double milliseconds = std::isfinite(seconds) ? seconds * 1000.0 : maxMilliseconds;
    milliseconds = std::clamp(milliseconds, 0.0, maxMilliseconds);
    const auto delay = std::chrono::milliseconds(static_cast<int>(std::llround(milliseconds)));
    // Without a context the application object serves as one, so pending work is dropped along
    // with it.
    if (context)
        QTimer::singleShot(delay, Qt::PreciseTimer, context, std::move(work));
    else
        QTimer::singleShot(delay, Qt::PreciseTimer, qApp, std::move(work));
}

void terminate(int status) {
    QCoreApplication::exit(status);
}

} // namespace Application
} // namespace velto::platform
