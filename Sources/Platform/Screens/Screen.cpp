/*
 * Wraps a QScreen in a value that can outlive it, and gives its rectangles in the rules'
 * coordinates. Every static lookup first checks that the application object is a QGuiApplication,
 * so a console-only or absent application yields no screens rather than touching GUI state. Each
 * rectangle is converted against the primary screen's geometry as read at that moment, so frames
 * follow a change of primary without any cached state.
 */
#include "Screens/Screen.h"

#include "Screens/ScreenCoordinates.h"

#include <QGuiApplication>
#include <QScreen>

namespace velto::platform {

namespace {

// Empty when there is no GUI application or no primary screen; fromQt then measures against an
// empty rectangle at the origin.
QRectF primaryGeometry() {
    QScreen* primary = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                           ? QGuiApplication::primaryScreen()
                           : nullptr;
    return primary ? QRectF(primary->geometry()) : QRectF();
}

} // namespace

Screen::Screen(QScreen* screen) : m_screen(screen) {}

std::optional<Screen> Screen::main() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return std::nullopt;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return std::nullopt;
    return Screen(primary);
}

// Example: Qt lists HDMI-A-1 then eDP-1, and eDP-1 is primary; the result is eDP-1, HDMI-A-1. With
// no primary screen the list is empty, even if Qt lists other screens.
std::vector<Screen> Screen::screens() {
    std::vector<Screen> result;
    const std::optional<Screen> primary = main();
    if (!primary)
        return result;
    result.push_back(*primary);
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != primary->qtScreen())
            result.emplace_back(screen);
    return result;
}

std::optional<Screen> Screen::at(const QPointF& qtGlobalPoint) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return std::nullopt;
    // Qt looks the point up in integer pixels, so it is rounded first; a point in a gap between
    // screens finds none.
    QScreen* screen = QGuiApplication::screenAt(qtGlobalPoint.toPoint());
    if (!screen)
        return std::nullopt;
    return Screen(screen);
}

QRectF Screen::frame() const {
    return m_screen ? ScreenCoordinates::fromQt(QRectF(m_screen->geometry()), primaryGeometry())
                    : QRectF();
}

QRectF Screen::visibleFrame() const {
    return m_screen
               ? ScreenCoordinates::fromQt(QRectF(m_screen->availableGeometry()), primaryGeometry())
               : QRectF();
}

bool Screen::isBuiltIn() const {
    return m_screen && isBuiltInConnectorName(m_screen->name());
}

QString Screen::name() const {
    return m_screen ? m_screen->name() : QString();
}

QScreen* Screen::qtScreen() const {
    return m_screen.data();
}

// Compared by QScreen pointer, so two values whose screens are both gone compare equal.
bool Screen::operator==(const Screen& other) const {
    return qtScreen() == other.qtScreen();
}

bool Screen::isBuiltInConnectorName(const QString& name) {
    QStringView connector(name);
    // DRM names the connector folder "card0-eDP-1"; the window system says "eDP-1" or "eDP1".
    if (connector.startsWith(u"card")) {
        const qsizetype dash = connector.indexOf(u'-');
        if (dash < 0)
            return false;
        connector = connector.mid(dash + 1);
    }
    for (const char16_t* prefix : {u"eDP", u"LVDS", u"DSI"})
        if (connector.startsWith(QStringView(prefix), Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace velto::platform
