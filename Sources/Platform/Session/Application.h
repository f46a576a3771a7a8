#pragma once

#include <QApplication>
#include <QString>
#include <functional>

class QEvent;
class QObject;

namespace velto::platform {

/**
 * velto's application object. Every event Qt delivers passes through its
 * notify(); an exception thrown by the receiver's handler is offered to the
 * fault handler, which takes it when the receiver belongs to code it can
 * switch off. Any other exception goes on as if this class were not there.
 */
class GuardedApplication : public QApplication {
public:
    /// Answers whether the fault of @p receiver was taken care of; must not throw.
    using FaultHandler = std::function<bool(QObject* receiver)>;

    GuardedApplication(int& argc, char** argv);

    /// The application object when it is a GuardedApplication, else null.
    static GuardedApplication* instance();

    void setFaultHandler(FaultHandler handler) { m_faultHandler = std::move(handler); }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    FaultHandler m_faultHandler;
};

/// The application object and the main queue.
namespace Application {

/**
 * Picks Qt's offscreen platform when there is no display at all (neither
 * DISPLAY nor WAYLAND_DISPLAY set) and the user chose no platform, and the
 * display that answers where only one of those named does (DisplayReach).
 * Call before the QApplication is made. Returns the line to print before
 * exiting with status 1 when no display named answers, else an empty text.
 */
QString chooseDisplayPlatform();

/**
 * Keeps Qt's own debug and warning chatter off the console, where only
 * velto's fixed lines belong; set VELTO_QT_MESSAGES=1 to see it again.
 */
void quietQtMessages();

/// An accessory application: no main window, quitting only when asked to.
void makeAccessory();

/// Brings the application to the front before a modal alert.
void activateIgnoringOtherApps();

/**
 * Runs @p work on the main thread @p seconds from now, between events. Work
 * with a @p context runs only while the context lives.
 */
void runOnMainQueue(double seconds, std::function<void()> work, QObject* context = nullptr);

/// Ends the event loop; the process exits with @p status.
void terminate(int status = 0);

} // namespace Application
} // namespace velto::platform
