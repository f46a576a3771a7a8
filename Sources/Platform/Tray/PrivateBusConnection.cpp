/*
 * Drives a private libdbus session-bus connection from the Qt event loop of the thread that made
 * it. The library reports each socket it needs watched and each timeout through static callbacks,
 * which keep socket notifiers and timers in m_watches and m_timeouts. When one fires, the library
 * reads, writes or times out, and dispatchAll then hands each complete message to the registered
 * object handlers, the NameOwnerChanged filter or a pending call's notification. Dispatch never
 * runs inside a library callback: dispatchStatusChanged and blocking calls only schedule it for
 * the next turn of the loop. Notifiers and timers the library drops are retired with deleteLater,
 * since one may be in the middle of its own signal.
 */
#include "Tray/PrivateBusConnection.h"

#include <QSocketNotifier>
#include <QTimer>

namespace velto::platform {

// A watch is one descriptor the library waits on, to read or to write or both.
struct PrivateBusConnection::Watch {
    // Either may be null: a watch gets a notifier only for the directions its flags ask for, and
    // both follow the watch's one enabled state.
    QSocketNotifier* read = nullptr;
    QSocketNotifier* write = nullptr;
};

// Handed to the library as a pending call's notify data; the library frees it through freeReply.
struct PrivateBusConnection::PendingReply {
    PrivateBusConnection* connection;
    ReplyHandler done;
};

namespace {

// Qt objects the library lets go of may be the very ones whose signal is being
// handled, so they are deleted once control is back in the event loop.
void retire(QObject* object) {
    // Null when a watch has no notifier for that direction.
    if (!object)
        return;
    // Disabled or stopped first, so nothing more fires between now and the deferred delete.
    if (auto* notifier = qobject_cast<QSocketNotifier*>(object))
        notifier->setEnabled(false);
    if (auto* timer = qobject_cast<QTimer*>(object))
        timer->stop();
    object->deleteLater();
}

} // namespace

// dbus_bus_get_private opens a connection not shared with other code in the process and registers
// it with the bus; the error text is discarded, so a null connection is the only sign of failure.
std::unique_ptr<PrivateBusConnection> PrivateBusConnection::toSessionBus() {
    DBusError failure;
    dbus_error_init(&failure);
    DBusConnection* connection = dbus_bus_get_private(DBUS_BUS_SESSION, &failure);
    dbus_error_free(&failure);
    if (!connection)
        return nullptr;
    return std::unique_ptr<PrivateBusConnection>(new PrivateBusConnection(connection));
}

PrivateBusConnection::PrivateBusConnection(DBusConnection* connection) : m_connection(connection) {
    // The library's default for bus connections is to end the process when
    // the bus goes away; a tray item outlives its host's bus quietly.
    dbus_connection_set_exit_on_disconnect(m_connection, FALSE);
    // Each callback gets this object as its data and no free function is given; the destructor
    // clears the callbacks before this object goes.
    dbus_connection_set_watch_functions(m_connection, &addWatch, &removeWatch, &toggleWatch, this,
                                        nullptr);
    dbus_connection_set_timeout_functions(m_connection, &addTimeout, &removeTimeout, &toggleTimeout,
                                          this, nullptr);
    dbus_connection_set_dispatch_status_function(m_connection, &dispatchStatusChanged, this,
                                                 nullptr);
    // Hello's answer and NameAcquired may already be waiting.
    scheduleDispatch();
}

// Teardown order: the filter and the object paths go first, while their data (this object and the
// handlers owned by m_objects) is still valid; the private connection is closed before its last
// reference is dropped; clearing the callbacks stops the library calling into this object once it
// is gone.
PrivateBusConnection::~PrivateBusConnection() {
    if (m_filterAdded)
        dbus_connection_remove_filter(m_connection, &filterMessage, this);
    for (const auto& object : m_objects)
        dbus_connection_unregister_object_path(m_connection, object.first.c_str());
    dbus_connection_close(m_connection);
    dbus_connection_set_dispatch_status_function(m_connection, nullptr, nullptr, nullptr);
    dbus_connection_set_watch_functions(m_connection, nullptr, nullptr, nullptr, nullptr, nullptr);
    dbus_connection_set_timeout_functions(m_connection, nullptr, nullptr, nullptr, nullptr,
                                          nullptr);
    dbus_connection_unref(m_connection);
    // Notifiers and timers still held are children, deleted with this object.
}

bool PrivateBusConnection::requestName(const QString& name) {
    DBusError failure;
    dbus_error_init(&failure);
    // With DO_NOT_QUEUE, a name someone else owns is refused instead of this connection being
    // queued for it; any answer but primary owner, including the -1 of an error, yields false.
    const int answer = dbus_bus_request_name(m_connection, name.toUtf8().constData(),
                                             DBUS_NAME_FLAG_DO_NOT_QUEUE, &failure);
    dbus_error_free(&failure);
    // The blocking call read past whatever else came in.
    scheduleDispatch();
    return answer == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
}

bool PrivateBusConnection::registerObject(const std::string& path, MethodHandler handler) {
    if (m_objects.count(path))
        return false;
    // Kept on the heap so the pointer handed to the library as user data stays the same for as
    // long as the path is registered.
    auto owned = std::make_unique<MethodHandler>(std::move(handler));
    // Only the message function is set; there is no unregister callback, because m_objects owns
    // the handler.
    static const DBusObjectPathVTable vtable = {
        nullptr, &handleObjectMessage, nullptr, nullptr, nullptr, nullptr};
    // Fails when the path is already registered on the connection or memory runs out; the handler
    // is then dropped.
    if (!dbus_connection_try_register_object_path(m_connection, path.c_str(), &vtable, owned.get(),
                                                  nullptr))
        return false;
    m_objects.emplace(path, std::move(owned));
    return true;
}

bool PrivateBusConnection::send(DBusMessage* message) {
    // A null message is refused; on success the caller still owns its reference and may send the
    // same message again.
    return message && dbus_connection_send(m_connection, message, nullptr);
}

bool PrivateBusConnection::call(DBusMessage* message, int timeoutMilliseconds, ReplyHandler done) {
    DBusPendingCall* pending = nullptr;
    // The library can report success without giving a pending call, as when the connection is
    // already disconnected; that counts as failure, and done is never called.
    if (!message ||
        !dbus_connection_send_with_reply(m_connection, message, &pending, timeoutMilliseconds) ||
        !pending)
        return false;
    auto* reply = new PendingReply{this, std::move(done)};
    // Without the notify in place the library never frees reply, so it is deleted here and the
    // call cancelled.
    if (!dbus_pending_call_set_notify(pending, &replyArrived, reply, &freeReply)) {
        delete reply;
        dbus_pending_call_cancel(pending);
        dbus_pending_call_unref(pending);
        return false;
    }
    // The connection keeps the pending call alive until it completes or times out; this reference
    // is not needed any more.
    dbus_pending_call_unref(pending);
    return true;
}

std::string PrivateBusConnection::leaveRule(const std::string& name) {
    // Matches NameOwnerChanged for exactly this name with an empty new owner, that is, its
    // leaving. For :1.42 the rule ends arg0=':1.42',arg2=''. The same string is rebuilt to remove
    // the match, so both uses must agree.
    return "type='signal',sender='" DBUS_SERVICE_DBUS "',path='" DBUS_PATH_DBUS
           "',interface='" DBUS_INTERFACE_DBUS "',member='NameOwnerChanged',arg0='" +
           name + "',arg2=''";
}

void PrivateBusConnection::followClient(const std::string& name, std::function<void()> gone) {
    // Unique names are ':' and letters, digits, '.', '_' and '-': nothing that could end the quote.
    if (name.empty() || name.find('\'') != std::string::npos || m_followed.count(name))
        return;
    // One filter serves every followed name and is removed only by the destructor; if adding
    // fails, m_filterAdded stays false and the next follow tries again.
    if (!m_filterAdded)
        m_filterAdded = dbus_connection_add_filter(m_connection, &filterMessage, this, nullptr);
    m_followed.emplace(name, std::move(gone));
    // Without an error to fill, neither call waits for the bus.
    dbus_bus_add_match(m_connection, leaveRule(name).c_str(), nullptr);
    // It may have left already, before the rule was in place.
    DBusMessagePtr ask(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                    DBUS_INTERFACE_DBUS, "GetNameOwner"));
    // dbus_message_append_args takes the address of a const char* for a string argument.
    const char* text = name.c_str();
    if (ask && dbus_message_append_args(ask.get(), DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID))
        call(ask.get(), DBUS_TIMEOUT_USE_DEFAULT, [this, name](DBusMessage* reply) {
            // An error answer (the name has no owner) means the client is already gone; a normal
            // return leaves its leaving to the match rule. Should both report it, clientLeft finds
            // the name only the first time.
            if (dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_ERROR)
                clientLeft(name);
        });
}

void PrivateBusConnection::clientLeft(const std::string& name) {
    const auto found = m_followed.find(name);
    if (found == m_followed.end())
        return;
    // Moved out and erased before it runs, so gone can follow this name again or touch this map
    // without meeting a stale entry.
    const std::function<void()> gone = std::move(found->second);
    m_followed.erase(found);
    dbus_bus_remove_match(m_connection, leaveRule(name).c_str(), nullptr);
    if (gone)
        gone();
}

DBusHandlerResult PrivateBusConnection::filterMessage(DBusConnection*, DBusMessage* message,
                                                      void* data) {
    // The filter sees every message; only the bus daemon's NameOwnerChanged counts, and an empty
    // new owner means the name left. Names not followed are ignored by clientLeft.
    if (dbus_message_is_signal(message, DBUS_INTERFACE_DBUS, "NameOwnerChanged") &&
        dbus_message_has_sender(message, DBUS_SERVICE_DBUS)) {
        const char* name = nullptr;
        const char* before = nullptr;
        const char* after = nullptr;
        if (dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING,
                                  &before, DBUS_TYPE_STRING, &after, DBUS_TYPE_INVALID) &&
            after && !*after)
            static_cast<PrivateBusConnection*>(data)->clientLeft(name);
    }
    // Never claims the message, so other filters and object handlers still receive it.
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

void PrivateBusConnection::replyArrived(DBusPendingCall* pending, void* data) {
    auto* reply = static_cast<PendingReply*>(data);
    // steal_reply hands this code the reference; the shared pointer releases it once the queued
    // lambda has run or been dropped.
    std::shared_ptr<DBusMessage> message(dbus_pending_call_steal_reply(pending),
                                         DBusMessageUnref());
    // Without an answer or a handler there is nothing to deliver. The handler is copied into the
    // queued lambda, because reply itself is freed along with the pending call, possibly before
    // the loop runs it.
    if (!message || !reply->done)
        return;
    // Heard from the event loop, outside the dispatch: what the answer sets
    // off may well end this connection. An answer still queued when the
    // connection goes is dropped with it.
    QTimer::singleShot(0, reply->connection,
                       [done = reply->done, message] { done(message.get()); });
}

void PrivateBusConnection::freeReply(void* data) {
    delete static_cast<PendingReply*>(data);
}

dbus_bool_t PrivateBusConnection::addWatch(DBusWatch* watch, void* data) {
    auto* self = static_cast<PrivateBusConnection*>(data);
    // A watch without a Unix descriptor cannot be given a notifier; FALSE tells the library it was
    // not added.
    const int descriptor = dbus_watch_get_unix_fd(watch);
    if (descriptor < 0)
        return FALSE;
    auto entry = std::make_unique<Watch>();
    const unsigned int flags = dbus_watch_get_flags(watch);
    if (flags & DBUS_WATCH_READABLE) {
        // Parented to this object, so notifiers still held at destruction die with it; the lambda
        // keeps the raw watch, and removeWatch retires the notifier before the watch is gone.
        entry->read = new QSocketNotifier(descriptor, QSocketNotifier::Read, self);
        connect(entry->read, &QSocketNotifier::activated, self,
                [self, watch] { self->handleWatch(watch, DBUS_WATCH_READABLE); });
    }
    if (flags & DBUS_WATCH_WRITABLE) {
        entry->write = new QSocketNotifier(descriptor, QSocketNotifier::Write, self);
        connect(entry->write, &QSocketNotifier::activated, self,
                [self, watch] { self->handleWatch(watch, DBUS_WATCH_WRITABLE); });
    }
    self->m_watches[watch] = std::move(entry);
    // New notifiers start enabled; this matches them to the library's enabled flag at once.
    self->updateWatch(watch);
    return TRUE;
}

void PrivateBusConnection::removeWatch(DBusWatch* watch, void* data) {
    auto* self = static_cast<PrivateBusConnection*>(data);
    const auto found = self->m_watches.find(watch);
    if (found == self->m_watches.end())
        return;
    retire(found->second->read);
    retire(found->second->write);
    self->m_watches.erase(found);
}

void PrivateBusConnection::toggleWatch(DBusWatch* watch, void* data) {
    static_cast<PrivateBusConnection*>(data)->updateWatch(watch);
}

void PrivateBusConnection::updateWatch(DBusWatch* watch) {
    const auto found = m_watches.find(watch);
    if (found == m_watches.end())
        return;
    const bool enabled = dbus_watch_get_enabled(watch);
    if (found->second->read)
        found->second->read->setEnabled(enabled);
    if (found->second->write)
        found->second->write->setEnabled(enabled);
}

void PrivateBusConnection::handleWatch(DBusWatch* watch, unsigned int flags) {
    // Handling may remove the watch; nothing of it is touched afterwards.
    dbus_watch_handle(watch, flags);
    // Reading may have completed messages, so they are dispatched now rather than a loop turn
    // later.
    dispatchAll();
}

dbus_bool_t PrivateBusConnection::addTimeout(DBusTimeout* timeout, void* data) {
    auto* self = static_cast<PrivateBusConnection*>(data);
    // A QTimer repeats unless made single-shot, matching the library's timeouts; it is parented to
    // this object so it goes with it.
    auto* timer = new QTimer(self);
    connect(timer, &QTimer::timeout, self, [self, timeout] {
        dbus_timeout_handle(timeout);
        self->dispatchAll();
    });
    self->m_timeouts[timeout] = timer;
    // Starts the timer only when the library has the timeout enabled.
    toggleTimeout(timeout, data);
    return TRUE;
}

void PrivateBusConnection::removeTimeout(DBusTimeout* timeout, void* data) {
    auto* self = static_cast<PrivateBusConnection*>(data);
    const auto found = self->m_timeouts.find(timeout);
    if (found == self->m_timeouts.end())
        return;
    retire(found->second);
    self->m_timeouts.erase(found);
}

void PrivateBusConnection::toggleTimeout(DBusTimeout* timeout, void* data) {
    auto* self = static_cast<PrivateBusConnection*>(data);
    const auto found = self->m_timeouts.find(timeout);
    if (found == self->m_timeouts.end())
        return;
    // The library's timeouts repeat every interval until removed or disabled.
    if (dbus_timeout_get_enabled(timeout))
        found->second->start(dbus_timeout_get_interval(timeout));
    else
        found->second->stop();
}

void PrivateBusConnection::dispatchStatusChanged(DBusConnection*, DBusDispatchStatus status,
                                                 void* data) {
    // Called from inside the library, where dispatching is not allowed.
    if (status == DBUS_DISPATCH_DATA_REMAINS)
        static_cast<PrivateBusConnection*>(data)->scheduleDispatch();
}

void PrivateBusConnection::scheduleDispatch() {
    // At most one dispatch is queued at a time.
    if (m_dispatchScheduled)
        return;
    m_dispatchScheduled = true;
    QTimer::singleShot(0, this, [this] { dispatchAll(); });
}

void PrivateBusConnection::dispatchAll() {
    // Cleared before the guard, so a status change reported during this dispatch can still queue
    // another one.
    m_dispatchScheduled = false;
    // A call that arrives here while a dispatch is running returns at once; the running loop
    // carries on until no data remains.
    if (m_dispatching)
        return;
    m_dispatching = true;
    // Each call dispatches one message; the loop stops on COMPLETE or NEED_MEMORY.
    while (dbus_connection_dispatch(m_connection) == DBUS_DISPATCH_DATA_REMAINS) {
    }
    m_dispatching = false;
}

DBusHandlerResult PrivateBusConnection::handleObjectMessage(DBusConnection*, DBusMessage* message,
                                                            void* handler) {
    // Signals and replies sent to this path are left to other handlers.
    if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL)
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    // handler is the MethodHandler registered for this path; its boolean chooses between handled
    // and leaving the call to the library.
    return (*static_cast<MethodHandler*>(handler))(message) ? DBUS_HANDLER_RESULT_HANDLED
                                                            : DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

} // namespace velto::platform
