#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <map>

class QSocketNotifier;
struct xcb_connection_t;

namespace velto::platform {

/**
 * Sees every mouse press on the X display without holding the pointer, so
 * the press still goes to the window under it: XInput 2 raw button events,
 * selected on the root window through an X connection of its own (Qt's
 * connection keeps its own selections on the root window). It also tells of
 * every top-level window that comes up, which then lies above all others,
 * such as the tooltip a tray host shows for the icon under the pointer.
 * Both are watched only while someone listens.
 *
 * Absent where the application does not run on X11 (Wayland, offscreen),
 * runs on Xwayland, or the X server lacks XInput 2.2. Runs on the main thread.
 */
class RootPressWatcher final : public QObject {
    Q_OBJECT
public:
    struct Press {
        std::uint32_t button;
        /// The top-level window under the pointer at the press, 0 over the desktop.
        std::uint32_t windowUnderPointer;
    };
    struct Listener {
        std::function<void(const Press&)> pressed;
        /// A top-level window came up, given by its id.
        std::function<void(std::uint32_t)> mapped;
    };

    /// The application's watcher, made on first use; null where there is none.
    static RootPressWatcher* shared();
    ~RootPressWatcher() override;

    /// Hears every press and window from now until unlisten(@p owner).
    void listen(const void* owner, Listener listener);
    void unlisten(const void* owner);

    /**
     * Handles the presses that have already arrived. A press the tray host
     * reports over the bus (its activation comes after the press) was sent
     * to this connection before the host even saw it: whoever acts on such a
     * report settles the presses first, so the two come in their real order.
     */
    void settle();

private:
    RootPressWatcher(xcb_connection_t* connection, std::uint8_t opcode);
    void select(bool watching);
    std::uint32_t windowUnderPointer();

    xcb_connection_t* m_connection;
    std::uint8_t m_opcode;
    std::uint32_t m_root = 0;
    QSocketNotifier* m_notifier = nullptr;
    std::map<const void*, Listener> m_listeners;
};

} // namespace velto::platform
