#include "Popovers/RootPressWatcher.h"

#include <QGuiApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <cstdlib>
#include <memory>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

namespace velto::platform {

namespace {

struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

// Connects to the display Qt uses and checks for XInput 2.2, whose raw events
// reach every client that selected them, whoever holds the pointer.
xcb_connection_t* connectWithXInput(std::uint8_t& opcode) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    const xcb_query_extension_reply_t* extension =
        xcb_get_extension_data(connection, &xcb_input_id);
    if (!extension || !extension->present) {
        xcb_disconnect(connection);
        return nullptr;
    }
    opcode = extension->major_opcode;
    Reply<xcb_input_xi_query_version_reply_t> version(xcb_input_xi_query_version_reply(
        connection, xcb_input_xi_query_version(connection, 2, 2), nullptr));
    if (!version || version->major_version < 2 ||
        (version->major_version == 2 && version->minor_version < 2)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return connection;
}

} // namespace

RootPressWatcher* RootPressWatcher::shared() {
    static QPointer<RootPressWatcher> watcher;
    static bool tried = false;
    if (watcher || tried)
        return watcher;
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || QGuiApplication::platformName() != QStringLiteral("xcb"))
        return nullptr;
    // Under Xwayland the presses on Wayland's own windows never reach an X
    // client, so a popover would not see most presses outside it.
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return nullptr;
    tried = true;
    std::uint8_t opcode = 0;
    xcb_connection_t* connection = connectWithXInput(opcode);
    if (!connection)
        return nullptr;
    watcher = new RootPressWatcher(connection, opcode);
    watcher->setParent(app);
    return watcher;
}

RootPressWatcher::RootPressWatcher(xcb_connection_t* connection, std::uint8_t opcode)
    : m_connection(connection), m_opcode(opcode) {
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    if (screens.rem > 0)
        m_root = screens.data->root;
    m_notifier =
        new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { settle(); });
}

RootPressWatcher::~RootPressWatcher() {
    delete m_notifier;
    xcb_disconnect(m_connection);
}

void RootPressWatcher::listen(const void* owner, Listener listener) {
    const bool first = m_listeners.empty();
    m_listeners[owner] = std::move(listener);
    if (first)
        select(true);
}

void RootPressWatcher::unlisten(const void* owner) {
    if (m_listeners.erase(owner) && m_listeners.empty())
        select(false);
}

void RootPressWatcher::select(bool watching) {
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
           watching ? std::uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS) : 0u};
    const std::uint32_t structure =
        watching ? std::uint32_t(XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY) : 0u;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &structure);
    // Round trip: the selection holds before the popover that wanted it is seen.
    xcb_generic_error_t* error = xcb_request_check(
        m_connection, xcb_input_xi_select_events_checked(m_connection, m_root, 1, &mask.head));
    std::free(error);
}

std::uint32_t RootPressWatcher::windowUnderPointer() {
    // The raw event carries no position; the pointer has not gone far since
    // the press, which is still being handled.
    Reply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr));
    return pointer ? pointer->child : 0;
}

void RootPressWatcher::settle() {
    // In the order they came: a press, or (button 0) a window that came up.
    struct Seen {
        std::uint32_t button;
        std::uint32_t window;
    };
    std::vector<Seen> seen;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        const Reply<xcb_generic_event_t> owned(event);
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == XCB_MAP_NOTIFY) {
            seen.push_back(Seen{0, reinterpret_cast<const xcb_map_notify_event_t*>(event)->window});
            continue;
        }
        if (type != XCB_GE_GENERIC)
            continue;
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
        if (generic->extension != m_opcode || generic->event_type != XCB_INPUT_RAW_BUTTON_PRESS)
            continue;
        const auto* press = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event);
        // Button 0 does not exist; it would read as a window here.
        if (press->detail != 0)
            seen.push_back(Seen{press->detail, 0});
    }
    if (xcb_connection_has_error(m_connection)) {
        // The display went away; Qt's own connection ends the application.
        m_notifier->setEnabled(false);
        return;
    }
    for (const Seen& each : seen) {
        // Listeners may stop listening while they hear it: they run on a copy.
        std::vector<Listener> listeners;
        for (const auto& [owner, listener] : m_listeners)
            listeners.push_back(listener);
        if (each.button == 0) {
            for (const Listener& listener : listeners)
                if (listener.mapped)
                    listener.mapped(each.window);
            continue;
        }
        const Press press{each.button, windowUnderPointer()};
        for (const Listener& listener : listeners)
            if (listener.pressed)
                listener.pressed(press);
    }
}

} // namespace velto::platform
