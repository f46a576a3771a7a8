/*
 * Works out, before Qt starts, whether the X or Wayland display the environment names can be
 * reached. probeEnvironment reads QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY and tries only the
 * displays that could be used: it loads the client library at run time, connects, and disconnects
 * at once. decide is pure and turns that probe into a platform to force or a failure line.
 * Displays left untried count as not answering.
 */
#include "Session/DisplayReach.h"

#include <QDir>
#include <QLibraryInfo>
#include <QStringList>
#include <dlfcn.h>

namespace velto::platform::DisplayReach {

namespace {

// QT_QPA_PLATFORM may list fallbacks separated by ';', and an exact entry is needed: "wayland;xcb"
// names xcb.
bool names(const QString& chosen, QLatin1String platform) {
    return chosen.split(QLatin1Char(';')).contains(platform);
}

// ("DISPLAY", ":1") gives "DISPLAY=:1 does not answer"; an empty value gives "DISPLAY is not set".
QString doesNotAnswer(const char* variable, const QString& value) {
    if (value.isEmpty())
        return QStringLiteral("%1 is not set").arg(QLatin1String(variable));
    return QStringLiteral("%1=%2 does not answer").arg(QLatin1String(variable), value);
}

// The client libraries are loaded only to knock, so velto links neither.
struct Library {
    // RTLD_LOCAL keeps the library's symbols out of the global scope. A missing library leaves the
    // handle null, and then every symbol lookup gives null too.
    explicit Library(const char* name) : handle(::dlopen(name, RTLD_NOW | RTLD_LOCAL)) {}
    ~Library() {
        if (handle)
            ::dlclose(handle);
    }
    template <typename Function> Function symbol(const char* name) const {
        return handle ? reinterpret_cast<Function>(::dlsym(handle, name)) : nullptr;
    }
    void* handle;
};

} // namespace

Choice decide(const Probe& probe) {
    const bool x11Named = !probe.x11Display.isEmpty();
    const bool waylandNamed = !probe.waylandDisplay.isEmpty();
    const QString& chosen = probe.chosenPlatform;
    if (!chosen.isEmpty()) {
        // The user's own choice stands; only a window system that cannot be
        // reached ends the start here rather than in Qt's abort.
        const bool x11Only = chosen == QLatin1String("xcb");
        const bool waylandOnly =
            chosen.startsWith(QLatin1String("wayland")) && !chosen.contains(u';');
        if (x11Only && !probe.x11Answers)
            return {{},
                    QStringLiteral("velto: cannot reach the X display: ") +
                        doesNotAnswer("DISPLAY", probe.x11Display)};
        if (waylandOnly && !probe.waylandAnswers)
            return {{},
                    QStringLiteral("velto: cannot reach the Wayland display: ") +
                        doesNotAnswer("WAYLAND_DISPLAY", probe.waylandDisplay)};
        return {};
    }
    if (!x11Named && !waylandNamed)
        return {QByteArrayLiteral("offscreen"), {}};
    const bool x11Works = x11Named && probe.x11Answers;
    const bool waylandWorks = waylandNamed && probe.waylandAnswers;
    // Example: a silent DISPLAY=:0 with WAYLAND_DISPLAY unset gives "velto: cannot reach a
    // display: DISPLAY=:0 does not answer".
    if (!x11Works && !waylandWorks) {
        QStringList silent;
        if (x11Named)
            silent.append(doesNotAnswer("DISPLAY", probe.x11Display));
        if (waylandNamed)
            silent.append(doesNotAnswer("WAYLAND_DISPLAY", probe.waylandDisplay));
        return {{},
                QStringLiteral("velto: cannot reach a display: %1")
                    .arg(silent.join(QStringLiteral(", ")))};
    }
    // Reached only when at least one display works, so a silent Wayland here means X answers; the
    // next test is the reverse case.
    if (waylandNamed && !waylandWorks)
        return {QByteArrayLiteral("xcb"), {}};
    if (x11Named && !x11Works)
        return {QByteArrayLiteral("wayland"), {}};
    return {};
}

bool x11Answers(const QString& display) {
    // Connection is only ever handled through pointers, so it is declared and never defined.
    struct Connection;
    const Library xcb("libxcb.so.1");
    const auto connect = xcb.symbol<Connection* (*)(const char*, int*)>("xcb_connect");
    const auto hasError = xcb.symbol<int (*)(Connection*)>("xcb_connection_has_error");
    const auto disconnect = xcb.symbol<void (*)(Connection*)>("xcb_disconnect");
    if (!connect || !hasError || !disconnect)
        return false;
    const QByteArray name = display.toLocal8Bit();
    Connection* connection = connect(name.constData(), nullptr);
    // A failed connect still gives an object, in an error state, to be freed.
    const bool answers = connection && hasError(connection) == 0;
    if (connection)
        disconnect(connection);
    return answers;
}

bool waylandAnswers(const QString& display) {
    // A compositor that answers is of no use without Qt's Wayland platform plugin, so the plugin
    // directory is checked first.
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                         QStringLiteral("/platforms"));
    if (platforms.entryList({QStringLiteral("libqwayland*.so")}, QDir::Files).isEmpty())
        return false;
    struct Display;
    const Library wayland("libwayland-client.so.0");
    const auto connect = wayland.symbol<Display* (*)(const char*)>("wl_display_connect");
    const auto disconnect = wayland.symbol<void (*)(Display*)>("wl_display_disconnect");
    if (!connect || !disconnect)
        return false;
    // Without a name the library tries its default socket, as Qt would.
    const QByteArray name = display.toLocal8Bit();
    Display* connection = connect(name.isEmpty() ? nullptr : name.constData());
    if (!connection)
        return false;
    disconnect(connection);
    return true;
}

Probe probeEnvironment() {
    Probe probe;
    probe.chosenPlatform = qEnvironmentVariable("QT_QPA_PLATFORM");
    probe.x11Display = qEnvironmentVariable("DISPLAY");
    probe.waylandDisplay = qEnvironmentVariable("WAYLAND_DISPLAY");
    const QString& chosen = probe.chosenPlatform;
    const bool any = chosen.isEmpty();
    // X is tried only when DISPLAY is set and either nothing is chosen or the choice lists xcb.
    // Wayland is tried when the choice starts with "wayland", even with WAYLAND_DISPLAY unset, or
    // when nothing is chosen and WAYLAND_DISPLAY is set.
    if (!probe.x11Display.isEmpty() && (any || names(chosen, QLatin1String("xcb"))))
        probe.x11Answers = x11Answers(probe.x11Display);
    if (chosen.startsWith(QLatin1String("wayland")) || (any && !probe.waylandDisplay.isEmpty()))
        probe.waylandAnswers = waylandAnswers(probe.waylandDisplay);
    return probe;
}

} // namespace velto::platform::DisplayReach
