/*
 * Publishes a tray item on the session bus through its own PrivateBusConnection: a service name
 * built from the process id and a number, an object at StatusNotifierMessages::kObjectPath, and
 * registration with the watcher. handleCall answers Properties, Introspect and the item's own
 * requests. The setters replace entries in m_properties, drop the cached GetAll reply through
 * changed() and send a change signal only when a value really changed. Tool tip signals are spaced
 * out and held back using m_wholeReaders, the hosts that read all properties. Each host's entry
 * records whether it still owes a read of the current tool tip and whether a signal has gone out
 * since its last read.
 */
#include "Tray/StatusNotifierItem.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <cstring>

namespace velto::platform {

namespace {

// The watcher's service and interface share this string, so kWatcherService is passed for both.
constexpr const char* kWatcherService = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kPropertiesInterface = DBUS_INTERFACE_PROPERTIES;
constexpr const char* kIntrospectableInterface = DBUS_INTERFACE_INTROSPECTABLE;
// How long registerWithWatcher waits for the watcher before done hears false.
constexpr int kWatcherTimeoutMilliseconds = 5000;

// A null text never matches.
bool is(const char* text, const char* expected) {
    return text && std::strcmp(text, expected) == 0;
}

// A call may leave its interface out, and Properties take "" for any.
bool isOf(const char* interface, const char* expected) {
    return !interface || !*interface || is(interface, expected);
}

} // namespace

// Example: process 4321 and number 2 give org.kde.StatusNotifierItem-4321-2, so several items in
// one process get distinct names.
StatusNotifierItem::StatusNotifierItem(int number, Requests requests)
    : m_connection(PrivateBusConnection::toSessionBus()),
      m_serviceName(QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                        .arg(QCoreApplication::applicationPid())
                        .arg(number)),
      m_requests(std::move(requests)) {
    // The timers are set up even without a bus, so the setters keep working; they just send
    // nothing.
    m_toolTipWait.setSingleShot(true);
    m_toolTipWait.setInterval(kToolTipWaitMilliseconds);
    connect(&m_toolTipWait, &QTimer::timeout, this, [this] {
        // Those that did not read may have left the bus; they are seen again when they read.
        std::erase_if(m_wholeReaders,
                      [](const auto& entry) { return entry.second.owesToolTipRead; });
        emitToolTipSignal();
    });
    m_toolTipSpacer.setSingleShot(true);
    // When the spacer ends, a held-back text-only change goes through announceToolTip.
    connect(&m_toolTipSpacer, &QTimer::timeout, this, [this] { announceToolTip(); });
    if (!m_connection)
        return;
    // Exported only when both the object and the name are in place; the name is not requested if
    // the path cannot be registered, and no signal is sent while not exported.
    m_exported =
        m_connection->registerObject(StatusNotifierMessages::kObjectPath,
                                     [this](DBusMessage* call) { return handleCall(call); }) &&
        m_connection->requestName(m_serviceName);
}

// The connection's close drops the bus name and the object with it.
StatusNotifierItem::~StatusNotifierItem() = default;

void StatusNotifierItem::registerWithWatcher(std::function<void(bool)> done) {
    DBusMessagePtr call;
    // Without an export there is no call, and done hears false at once, before this returns.
    if (m_exported)
        call.reset(dbus_message_new_method_call(kWatcherService, kWatcherPath, kWatcherService,
                                                "RegisterStatusNotifierItem"));
    const QByteArray service = m_serviceName.toUtf8();
    const char* serviceData = service.constData();
    const bool sent =
        call &&
        dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &serviceData, DBUS_TYPE_INVALID) &&
        m_connection->call(call.get(), kWatcherTimeoutMilliseconds, [done](DBusMessage* reply) {
            // A method return means registered; an error, including NoReply after
            // kWatcherTimeoutMilliseconds, means not.
            if (done)
                done(dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN);
        });
    // So done runs synchronously on failure, or later from the event loop once an answer comes.
    if (!sent && done)
        done(false);
}

// Reports whether the value changed, so callers signal only real changes; any change drops the
// cached GetAll reply.
template <typename Value> bool StatusNotifierItem::replace(Value& property, const Value& value) {
    if (property == value)
        return false;
    property = value;
    changed();
    return true;
}

void StatusNotifierItem::setId(const QString& id) {
    replace(m_properties.id, id);
}

void StatusNotifierItem::setCategory(const QString& category) {
    replace(m_properties.category, category);
}

void StatusNotifierItem::setTitle(const QString& title) {
    if (replace(m_properties.title, title))
        emitSignal("NewTitle");
}

void StatusNotifierItem::setStatus(const QString& status) {
    if (replace(m_properties.status, status))
        emitSignal("NewStatus", {status});
}

void StatusNotifierItem::setIcon(const TrayPixmapList& pixmaps) {
    if (!replace(m_properties.icon, pixmaps))
        return;
    ++m_newIconCount;
    emitSignal("NewIcon");
}

void StatusNotifierItem::setLabel(const QString& label, const QString& guide) {
    // Two separate statements, so the guide is stored even when the label changed too; a single ||
    // would skip the second replace.
    const bool newLabel = replace(m_properties.label, label);
    const bool newGuide = replace(m_properties.labelGuide, guide);
    if (newLabel || newGuide)
        emitSignal("XAyatanaNewLabel", {label, guide});
}

void StatusNotifierItem::setToolTip(const TrayToolTip& toolTip) {
    // A reference into m_properties: textOnly must be worked out before replace overwrites it.
    const TrayToolTip& before = m_properties.toolTip;
    const bool textOnly = toolTip.title == before.title && toolTip.iconName == before.iconName &&
                          toolTip.pixmaps == before.pixmaps;
    if (!replace(m_properties.toolTip, toolTip))
        return;
    // Every host that reads everything now holds a stale tool tip.
    for (auto& entry : m_wholeReaders)
        entry.second.owesToolTipRead = true;
    // Readings change its text at every tick: a host showing it hears of that at most once
    // a spacing, and any host reading it gets the text of now.
    if (textOnly && m_toolTipSignalled.isValid() &&
        !m_toolTipSignalled.hasExpired(m_toolTipSpacing)) {
        // Example: with a spacing of 1000 ms and the last NewToolTip 300 ms ago, the spacer starts
        // at 700 ms; further text changes meanwhile only update the stored value. Any other
        // change, or an expired spacing, is announced at once below.
        if (!m_toolTipSpacer.isActive())
            m_toolTipSpacer.start(
                std::max<qint64>(0, m_toolTipSpacing - m_toolTipSignalled.elapsed()));
        return;
    }
    m_toolTipSpacer.stop();
    announceToolTip();
}

void StatusNotifierItem::setToolTipSpacing(int milliseconds) {
    // A negative spacing counts as none.
    m_toolTipSpacing = std::max(0, milliseconds);
}

void StatusNotifierItem::announceToolTip() {
    // A host that has read ToolTip alone through Get cannot be tracked, so from then on every
    // change is signalled.
    const bool readsEverything = !m_toolTipReadAlone && !m_wholeReaders.empty();
    // Every host has read it since it changed: there is nothing to tell.
    if (readsEverything && everyReaderHasToolTip())
        return;
    // Hosts that read everything after a signal will read this tool tip too,
    // when each of them that has not read it has a signal it has not read after yet.
    const bool allWillRead =
        readsEverything &&
        std::all_of(m_wholeReaders.begin(), m_wholeReaders.end(), [](const auto& entry) {
            return !entry.second.owesToolTipRead || entry.second.signalledSinceRead;
        });
    // Some host owes a read with no signal after its read: signal now and stop any wait.
    if (!allWillRead) {
        m_toolTipWait.stop();
        emitToolTipSignal();
        return;
    }
    // A wait already running is not restarted: one change after another must not hold it off.
    if (!m_toolTipWait.isActive())
        m_toolTipWait.start();
}

bool StatusNotifierItem::everyReaderHasToolTip() const {
    // True also when no host is tracked.
    return std::none_of(m_wholeReaders.begin(), m_wholeReaders.end(),
                        [](const auto& entry) { return entry.second.owesToolTipRead; });
}

void StatusNotifierItem::emitToolTipSignal() {
    // The time kept here is what setToolTip measures the spacing from.
    m_toolTipSignalled.start();
    emitSignal("NewToolTip");
}

void StatusNotifierItem::changed() {
    // Rebuilt on the next GetAll.
    m_getAllReply.reset();
}

void StatusNotifierItem::emitSignal(const char* name, std::initializer_list<QString> arguments) {
    // Not exported: there is nothing on the bus to tell.
    if (!m_exported)
        return;
    DBusMessagePtr message(dbus_message_new_signal(StatusNotifierMessages::kObjectPath,
                                                   StatusNotifierMessages::kInterface, name));
    if (!message)
        return;
    DBusMessageIter iter;
    dbus_message_iter_init_append(message.get(), &iter);
    // A failed append abandons the signal unsent.
    for (const QString& argument : arguments)
        if (!StatusNotifierMessages::appendString(&iter, argument))
            return;
    if (!m_connection->send(message.get()))
        return;
    // Only a signal actually sent marks the readers.
    for (auto& entry : m_wholeReaders)
        entry.second.signalledSinceRead = true;
}

void StatusNotifierItem::noteReader(DBusMessage* call, bool readsEverything) {
    const char* sender = dbus_message_get_sender(call);
    // A call with no sender is not tracked.
    if (!sender)
        return;
    if (!readsEverything) {
        m_toolTipReadAlone = true;
        return;
    }
    const std::string name(sender);
    if (!m_wholeReaders.count(name)) {
        // At the cap, the entry with the lowest name, the map's first, is dropped to make room.
        if (m_wholeReaders.size() >= kMaxWholeReaders)
            m_wholeReaders.erase(m_wholeReaders.begin());
        // When the client leaves the bus, its entry goes, and a running wait ends if every host
        // left has read.
        m_connection->followClient(name, [this, name] {
            m_wholeReaders.erase(name);
            if (m_toolTipWait.isActive() && everyReaderHasToolTip())
                m_toolTipWait.stop();
        });
    }
    // Reading everything resets this host's entry.
    m_wholeReaders[name] = WholeReader{};
    // If this read was the last one owed, the wait has nothing left to wait for.
    if (m_toolTipWait.isActive() && everyReaderHasToolTip())
        m_toolTipWait.stop();
}

bool StatusNotifierItem::handleCall(DBusMessage* call) {
    const char* interface = dbus_message_get_interface(call);
    const char* member = dbus_message_get_member(call);
    // Every Properties call goes to answerProperties, which returns false for members it does not
    // know.
    if (is(interface, kPropertiesInterface))
        return answerProperties(call, member);
    if (is(interface, kIntrospectableInterface) && is(member, "Introspect")) {
        DBusMessagePtr answer(dbus_message_new_method_return(call));
        const char* xml = StatusNotifierMessages::introspection();
        if (answer &&
            dbus_message_append_args(answer.get(), DBUS_TYPE_STRING, &xml, DBUS_TYPE_INVALID))
            reply(call, std::move(answer));
        return true;
    }
    // Calls without an interface are taken as the item's own.
    if (isOf(interface, StatusNotifierMessages::kInterface))
        return answerRequest(call, member);
    // Left to the library, which answers that the method is unknown.
    return false;
}

template <typename... Arguments>
bool StatusNotifierItem::readArguments(DBusMessage* call, Arguments... arguments) {
    DBusError failure;
    dbus_error_init(&failure);
    // The terminator is added here, so callers pass only type and pointer pairs.
    if (dbus_message_get_args(call, &failure, arguments..., DBUS_TYPE_INVALID))
        return true;
    // After answering InvalidArgs this returns false; callers then report the call as handled,
    // since an answer has gone out.
    replyError(call, DBUS_ERROR_INVALID_ARGS, failure.message);
    dbus_error_free(&failure);
    return false;
}

bool StatusNotifierItem::answerProperties(DBusMessage* call, const char* member) {
    const char* interface = nullptr;
    const char* name = nullptr;
    if (is(member, "GetAll")) {
        if (!readArguments(call, DBUS_TYPE_STRING, &interface))
            return true;
        // A missing or empty interface asks for all, which here means the item's.
        if (!isOf(interface, StatusNotifierMessages::kInterface)) {
            replyError(call, DBUS_ERROR_UNKNOWN_INTERFACE, "No such interface");
            return true;
        }
        noteReader(call, true);
        // The first host to ask after a change gets the reply built for it;
        // the next ones a copy of it.
        DBusMessagePtr answer;
        // changed() clears m_getAllReply, so a cached reply reflects the current properties.
        if (m_getAllReply) {
            answer.reset(StatusNotifierMessages::forReply(m_getAllReply.get(), call));
        } else {
            answer.reset(StatusNotifierMessages::newGetAllReply(call, m_properties));
            // The cache keeps its own reference; the answer's goes to reply.
            if (answer)
                m_getAllReply.reset(dbus_message_ref(answer.get()));
        }
        reply(call, std::move(answer));
        return true;
    }
    if (is(member, "Get")) {
        if (!readArguments(call, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name))
            return true;
        // Built first so appendProperty writes the value straight into it; for an unknown property
        // it is discarded in favour of an error.
        DBusMessagePtr answer(dbus_message_new_method_return(call));
        if (!answer)
            return true;
        DBusMessageIter iter;
        dbus_message_iter_init_append(answer.get(), &iter);
        if (!isOf(interface, StatusNotifierMessages::kInterface) ||
            !StatusNotifierMessages::appendProperty(&iter, m_properties, name)) {
            replyError(call, DBUS_ERROR_UNKNOWN_PROPERTY, "No such property");
            return true;
        }
        // A host reading the tool tip alone makes every later change signalled at once.
        if (is(name, "ToolTip"))
            noteReader(call, false);
        reply(call, std::move(answer));
        return true;
    }
    if (is(member, "Set")) {
        replyError(call, DBUS_ERROR_PROPERTY_READ_ONLY, "The item's properties are read-only");
        return true;
    }
    return false;
}

bool StatusNotifierItem::answerRequest(DBusMessage* call, const char* member) {
    // Points at the Requests member to run, chosen by the member name.
    std::function<void(int, int)> Requests::*request = nullptr;
    if (is(member, "Activate"))
        request = &Requests::activate;
    else if (is(member, "SecondaryActivate"))
        request = &Requests::secondaryActivate;
    else if (is(member, "ContextMenu"))
        request = &Requests::contextMenu;
    else if (is(member, "Scroll")) {
        // Scroll is accepted and answered but does nothing.
        reply(call, DBusMessagePtr(dbus_message_new_method_return(call)));
        return true;
    } else {
        return false;
    }

    dbus_int32_t x = 0;
    dbus_int32_t y = 0;
    if (!readArguments(call, DBUS_TYPE_INT32, &x, DBUS_TYPE_INT32, &y))
        return true;
    // Answered before the request runs, so the caller is not kept waiting on it.
    reply(call, DBusMessagePtr(dbus_message_new_method_return(call)));
    // Run from the event loop: what it does may end this item and its connection.
    QTimer::singleShot(0, this, [this, request, x, y] {
        // The callback is looked up when the lambda runs and skipped if it is empty.
        if (const auto& run = m_requests.*request)
            run(x, y);
    });
    return true;
}

void StatusNotifierItem::reply(DBusMessage* call, DBusMessagePtr answer) {
    // Callers that asked for no reply get none; a failed build or send is ignored.
    if (answer && !dbus_message_get_no_reply(call))
        m_connection->send(answer.get());
}

void StatusNotifierItem::replyError(DBusMessage* call, const char* name, const char* text) {
    reply(call, DBusMessagePtr(dbus_message_new_error(call, name, text)));
}

} // namespace velto::platform
