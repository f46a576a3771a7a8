// The bus object of a tray item as hosts meet it, read through QtDBus as the
// hosts' own libraries would; and the main-thread connection under it.

#include "TrayBusCalls.h"
#include "TrayBusTypes.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QImage>
#include <QStringList>
#include <Tray/PrivateBusConnection.h>
#include <Tray/StatusNotifierItem.h>
#include <Tray/StatusNotifierTypes.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

using namespace velto;
using namespace velto::platform;
using test::callItem;
using test::itemProperty;
using test::registerTrayTypes;
using test::waitUntil;

namespace {

// The item's own interface, and the standard properties interface through which every property
// here is read or refused.
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// Wraps a 4×2 ARGB32 image of one colour as a one-entry icon list. The same colour gives equal
// lists and another colour a different one, which lets the tests tell a real change from a repeat.
TrayPixmapList onePixmap(QRgb colour) {
    QImage image(4, 2, QImage::Format_ARGB32);
    image.fill(colour);
    return {TrayPixmap::fromImage(image)};
}

// Asks Properties.GetAll on the item's object for one interface and returns the a{sv} answer as a
// map. An error or an empty reply gives an empty map, so a failed call shows up in the checks as
// size 0.
QVariantMap getAll(const QString& service, const QString& interface = kItemInterface) {
    const QDBusMessage reply =
        callItem(service, kProperties, QStringLiteral("GetAll"), {interface});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return qdbus_cast<QVariantMap>(reply.arguments().first());
}

// Registers the tray types before the cast, so the a(iiay) array inside the variant can be read
// back into pixmaps.
TrayPixmapList pixmapsIn(const QVariant& value) {
    registerTrayTypes();
    return qdbus_cast<TrayPixmapList>(value);
}

// Asks the bus daemon, through this process's session connection, whether the name still has an
// owner; value() waits for that answer.
bool isOnTheBus(const QString& service) {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(service).value();
}

} // namespace

TEST(StatusNotifierItem, GetAllCarriesEveryPropertyAndFollowsEachChange) {
    StatusNotifierItem item(1, {});
    ASSERT_TRUE(item.isExported());
    item.setId(QStringLiteral("velto.widget.cpu"));
    item.setTitle(QStringLiteral("CPU"));
    item.setIcon(onePixmap(qRgba(255, 0, 0, 255)));
    item.setLabel(QStringLiteral("37%"), QStringLiteral("888%"));
    item.setToolTip({{}, {}, QStringLiteral("CPU"), QStringLiteral("37%")});

    QVariantMap all = getAll(item.serviceName());
    // 17 entries: every property the item publishes, the two label extensions included. Adding or
    // dropping a property must change this number.
    EXPECT_EQ(all.size(), 17);
    EXPECT_EQ(all.value(QStringLiteral("Id")).toString(), QStringLiteral("velto.widget.cpu"));
    EXPECT_EQ(all.value(QStringLiteral("Title")).toString(), QStringLiteral("CPU"));
    // Status, Category, WindowId, ItemIsMenu and Menu are never set here, so these checks pin the
    // item's defaults.
    EXPECT_EQ(all.value(QStringLiteral("Status")).toString(), QStringLiteral("Active"));
    EXPECT_EQ(all.value(QStringLiteral("Category")).toString(), QStringLiteral("Hardware"));
    EXPECT_EQ(all.value(QStringLiteral("WindowId")).toInt(), 0);
    EXPECT_FALSE(all.value(QStringLiteral("ItemIsMenu")).toBool());
    EXPECT_EQ(all.value(QStringLiteral("Menu")).value<QDBusObjectPath>().path(),
              QStringLiteral("/NO_DBUSMENU"));
    // The first text given to setLabel comes back as XAyatanaLabel and the second as
    // XAyatanaLabelGuide.
    EXPECT_EQ(all.value(QStringLiteral("XAyatanaLabel")).toString(), QStringLiteral("37%"));
    EXPECT_EQ(all.value(QStringLiteral("XAyatanaLabelGuide")).toString(), QStringLiteral("888%"));
    // Equal after the round trip: width, height and bytes go out as given.
    EXPECT_EQ(pixmapsIn(all.value(QStringLiteral("IconPixmap"))), item.icon());
    // An overlay never set still comes back as an entry, holding an empty array.
    EXPECT_TRUE(pixmapsIn(all.value(QStringLiteral("OverlayIconPixmap"))).isEmpty());
    // The tool tip is a struct of its own, so its marshalling must be registered before qdbus_cast
    // can read it.
    registerTrayTypes();
    const auto toolTip = qdbus_cast<TrayToolTip>(all.value(QStringLiteral("ToolTip")));
    EXPECT_EQ(toolTip.title, QStringLiteral("CPU"));
    EXPECT_EQ(toolTip.text, QStringLiteral("37%"));
    // An empty interface name asks for every interface's properties.
    EXPECT_EQ(getAll(item.serviceName(), QString()).size(), 17);

    // The reply is built once per change: every change must show in the next one.
    item.setTitle(QStringLiteral("RAM"));
    EXPECT_EQ(getAll(item.serviceName()).value(QStringLiteral("Title")).toString(),
              QStringLiteral("RAM"));
    // A different colour with half alpha: the rebuilt reply must follow pixmap changes too, not
    // only texts.
    item.setIcon(onePixmap(qRgba(0, 0, 255, 128)));
    EXPECT_EQ(pixmapsIn(getAll(item.serviceName()).value(QStringLiteral("IconPixmap"))),
              item.icon());
    item.setStatus(QStringLiteral("Passive"));
    EXPECT_EQ(getAll(item.serviceName()).value(QStringLiteral("Status")).toString(),
              QStringLiteral("Passive"));
    // Read with Get rather than GetAll, so the single-property path is checked after an Id change
    // as well.
    item.setId(QStringLiteral("velto.widget.ram"));
    EXPECT_EQ(itemProperty(item.serviceName(), QStringLiteral("Id")).toString(),
              QStringLiteral("velto.widget.ram"));
}

TEST(StatusNotifierItem, HostsAskingAtOnceEachGetTheirOwnAnswer) {
    StatusNotifierItem item(2, {});
    ASSERT_TRUE(item.isExported());
    item.setTitle(QStringLiteral("GPU"));
    // Two hosts on connections of their own, each with calls in flight together.
    std::vector<QDBusConnection> hosts;
    // connectToBus with distinct names opens separate connections. Each has a unique bus name of
    // its own, so the item sees two different callers.
    for (const QString& name : {QStringLiteral("host-a"), QStringLiteral("host-b")})
        hosts.push_back(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name));
    std::vector<QDBusPendingCall> calls;
    // 3 rounds × 2 hosts × 2 calls gives 12 calls, all sent before any answer is awaited.
    for (int round = 0; round < 3; ++round) {
        for (QDBusConnection& host : hosts) {
            QDBusMessage getAll = QDBusMessage::createMethodCall(
                item.serviceName(), QStringLiteral("/StatusNotifierItem"), kProperties,
                QStringLiteral("GetAll"));
            getAll << kItemInterface;
            calls.push_back(host.asyncCall(getAll, 3000));
            QDBusMessage get = QDBusMessage::createMethodCall(item.serviceName(),
                                                              QStringLiteral("/StatusNotifierItem"),
                                                              kProperties, QStringLiteral("Get"));
            get << kItemInterface << QStringLiteral("Title");
            calls.push_back(host.asyncCall(get, 3000));
        }
    }
    // Without this, call.reply() below would read calls that have not finished; a hang fails here
    // instead.
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(calls.begin(), calls.end(),
                           [](const QDBusPendingCall& call) { return call.isFinished(); });
    }));
    for (const QDBusPendingCall& call : calls) {
        const QDBusMessage reply = call.reply();
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        ASSERT_EQ(reply.arguments().size(), 1);
        // Get answers with signature "v" and GetAll with "a{sv}". The title is taken from
        // whichever kind this reply is.
        const QVariant value =
            reply.signature() == QStringLiteral("v")
                ? reply.arguments().first().value<QDBusVariant>().variant()
                : qdbus_cast<QVariantMap>(reply.arguments().first()).value(QStringLiteral("Title"));
        EXPECT_EQ(value.toString(), QStringLiteral("GPU"));
    }
    hosts.clear();
    // The vector's copies of the connections are released before the named connections are closed.
    QDBusConnection::disconnectFromBus(QStringLiteral("host-a"));
    QDBusConnection::disconnectFromBus(QStringLiteral("host-b"));
}

// Hosts come and go (a panel restarted, a tool that reads once): the item
// remembers only those still on the bus.
TEST(StatusNotifierItem, HostsThatLeftTheBusAreForgotten) {
    StatusNotifierItem item(7, {});
    ASSERT_TRUE(item.isExported());
    // libdbus takes C strings. These bytes live for the whole test because constData() is handed
    // into every message built below.
    const QByteArray service = item.serviceName().toUtf8();
    // Sends one raw libdbus GetAll through the given private connection and counts only method
    // returns, so an error answer never reaches the expected count. It returns whether the call
    // could be sent.
    const auto readEverything = [&](PrivateBusConnection& host, int& answered) {
        DBusMessagePtr getAll(dbus_message_new_method_call(
            service.constData(), "/StatusNotifierItem", DBUS_INTERFACE_PROPERTIES, "GetAll"));
        const char* interface = "org.kde.StatusNotifierItem";
        dbus_message_append_args(getAll.get(), DBUS_TYPE_STRING, &interface, DBUS_TYPE_INVALID);
        return host.call(getAll.get(), 5000, [&answered](DBusMessage* reply) {
            if (dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN)
                ++answered;
        });
    };

    // This host reads once before the rounds, so it is known the whole time; it is the 1 in every
    // count below.
    std::unique_ptr<PrivateBusConnection> staying = PrivateBusConnection::toSessionBus();
    ASSERT_TRUE(staying);
    int answered = 0;
    ASSERT_TRUE(readEverything(*staying, answered));
    ASSERT_TRUE(waitUntil([&] { return answered == 1; }));

    // 6 rounds of 50 give 300 short-lived hosts, enough that forgotten names would pile up
    // visibly.
    constexpr int kRounds = 6;
    constexpr int kHostsPerRound = 50;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::unique_ptr<PrivateBusConnection>> hosts;
        answered = 0;
        for (int n = 0; n < kHostsPerRound; ++n) {
            hosts.push_back(PrivateBusConnection::toSessionBus());
            ASSERT_TRUE(hosts.back() && readEverything(*hosts.back(), answered));
        }
        ASSERT_TRUE(waitUntil([&] { return answered == kHostsPerRound; }, 10000));
        // Each of this round's 50 readers is counted alongside the staying one: 50 + 1 = 51.
        EXPECT_EQ(item.wholeReaderCount(), std::size_t(kHostsPerRound + 1));
        // Destroying the connections takes their unique names off the bus, and the item must
        // notice this on its own.
        hosts.clear();
        // The round's hosts have left; the one that stays is still known.
        ASSERT_TRUE(waitUntil([&] { return item.wholeReaderCount() == 1; }, 10000))
            << item.wholeReaderCount() << " hosts remembered after round " << round;
    }
}

TEST(StatusNotifierItem, AnswersWhatItCannotDoWithErrorsAndKeepsAnswering) {
    StatusNotifierItem item(3, {});
    ASSERT_TRUE(item.isExported());
    const QString service = item.serviceName();
    // Returns the error name, or an empty string for a normal reply, so an answer that should have
    // been an error fails with a readable value.
    const auto errorOf = [&](const QString& interface, const QString& method,
                             const QVariantList& arguments) {
        const QDBusMessage reply = callItem(service, interface, method, arguments);
        return reply.type() == QDBusMessage::ErrorMessage ? reply.errorName() : QString();
    };
    // A known interface with an unknown name is UnknownProperty.
    EXPECT_EQ(errorOf(kProperties, QStringLiteral("Get"), {kItemInterface, QStringLiteral("Nope")}),
              QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"));
    // Get on a foreign interface is also UnknownProperty, while GetAll on one (next check) is
    // UnknownInterface.
    EXPECT_EQ(errorOf(kProperties, QStringLiteral("Get"),
                      {QStringLiteral("org.example.Other"), QStringLiteral("Title")}),
              QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"));
    EXPECT_EQ(errorOf(kProperties, QStringLiteral("GetAll"), {QStringLiteral("org.example.Other")}),
              QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"));
    // An integer where two strings are expected.
    EXPECT_EQ(errorOf(kProperties, QStringLiteral("Get"), {42}),
              QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
    EXPECT_EQ(errorOf(kProperties, QStringLiteral("Set"),
                      {kItemInterface, QStringLiteral("Title"),
                       QVariant::fromValue(QDBusVariant(QStringLiteral("x")))}),
              QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"));
    // Activate takes two integers; one string is refused.
    EXPECT_EQ(errorOf(kItemInterface, QStringLiteral("Activate"), {QStringLiteral("here")}),
              QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
    EXPECT_EQ(errorOf(kItemInterface, QStringLiteral("Explode"), {}),
              QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"));

    // Hosts that introspect find the interface, its pixmaps and the label extension.
    const QDBusMessage introspection =
        callItem(service, QStringLiteral("org.freedesktop.DBus.Introspectable"),
                 QStringLiteral("Introspect"), {});
    ASSERT_EQ(introspection.type(), QDBusMessage::ReplyMessage);
    const QString xml = introspection.arguments().value(0).toString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<interface name=\"org.kde.StatusNotifierItem\">")));
    // a(iiay) is an array of (width, height, bytes) structs.
    EXPECT_TRUE(xml.contains(QStringLiteral("name=\"IconPixmap\" type=\"a(iiay)\"")));
    EXPECT_TRUE(xml.contains(QStringLiteral("name=\"XAyatanaNewLabel\"")));

    // After every refused call above, the item still answers a normal read.
    item.setTitle(QStringLiteral("still here"));
    EXPECT_EQ(itemProperty(service, QStringLiteral("Title")).toString(),
              QStringLiteral("still here"));
}

TEST(StatusNotifierItem, TextsTheBusWouldRefuseStillGoOut) {
    // libdbus ends the process on a string that is not well-formed UTF-8; a NUL
    // would cut it short. Readings and names come from plug-ins.
    StatusNotifierItem item(4, {});
    ASSERT_TRUE(item.isExported());
    // Builds "a", NUL, "b", a lone high surrogate, then "c".
    QString odd = QStringLiteral("a");
    odd.append(QChar(0));
    odd.append(QStringLiteral("b"));
    odd.append(QChar(0xD800)); // a lone surrogate
    odd.append(QStringLiteral("c"));
    item.setTitle(odd);
    // The label and its guide go out as strings too, so they get the same text.
    item.setLabel(odd, odd);
    const QString title = itemProperty(item.serviceName(), QStringLiteral("Title")).toString();
    // Only the ends are checked, and "ab" shows the NUL was dropped rather than replaced. Whatever
    // stands in for the surrogate is left open; what matters is that the call is answered at all.
    EXPECT_TRUE(title.startsWith(QStringLiteral("ab")));
    EXPECT_TRUE(title.endsWith(QStringLiteral("c")));
}

TEST(StatusNotifierItem, SignalsTellWhatChangedWithTheirArguments) {
    StatusNotifierItem item(5, {});
    ASSERT_TRUE(item.isExported());
    test::SignalRecorder recorder;
    ASSERT_TRUE(recorder.listenTo(item.serviceName()));

    item.setLabel(QStringLiteral("37%"), QStringLiteral("888%"));
    item.setStatus(QStringLiteral("Passive"));
    item.setIcon(onePixmap(qRgba(0, 255, 0, 255)));
    // Nothing changes: nothing goes out.
    item.setIcon(onePixmap(qRgba(0, 255, 0, 255)));
    item.setLabel(QStringLiteral("37%"), QStringLiteral("888%"));
    item.setStatus(QStringLiteral("Passive"));
    item.setTitle(QStringLiteral("CPU"));
    // Waits for the four expected signals. The next line then waits a further 100 ms, with a
    // condition that never holds, so any stray signal from the repeats would arrive before the
    // exact comparison.
    ASSERT_TRUE(waitUntil([&] { return recorder.members().size() >= 4; }));
    waitUntil([] { return false; }, 100);
    // The order follows the setter calls, and the four repeated sets add nothing.
    EXPECT_EQ(recorder.members(),
              QStringList({QStringLiteral("XAyatanaNewLabel"), QStringLiteral("NewStatus"),
                           QStringLiteral("NewIcon"), QStringLiteral("NewTitle")}));
    // XAyatanaNewLabel carries both texts; NewStatus carries the new status.
    EXPECT_EQ(recorder.arguments().value(0),
              QVariantList({QStringLiteral("37%"), QStringLiteral("888%")}));
    EXPECT_EQ(recorder.arguments().value(1), QVariantList({QStringLiteral("Passive")}));
    // Two setIcon calls, one counted send: the equal second icon was dropped.
    EXPECT_EQ(item.newIconCount(), 1);
}

TEST(StatusNotifierItem, ANewToolTipWaitsOnlyForHostsThatReadEverythingAgain) {
    StatusNotifierItem item(6, {});
    ASSERT_TRUE(item.isExported());
    // Here every new text is to be told of as it comes.
    item.setToolTipSpacing(0);
    // This test's connection plays the host: it hears the signals and reads.
    test::SignalRecorder recorder;
    ASSERT_TRUE(recorder.listenTo(item.serviceName()));
    // How many times a given signal member has been recorded so far.
    const auto heard = [&](const QString& member) {
        return static_cast<int>(recorder.members().count(member));
    };
    // Reading through GetAll marks this connection as a host that reads everything.
    const auto toolTipRead = [&] {
        registerTrayTypes();
        return qdbus_cast<TrayToolTip>(getAll(item.serviceName()).value(QStringLiteral("ToolTip")))
            .text;
    };
    // The icon is set first, so its NewIcon signal goes out before the tool tip changes.
    const auto showing = [&](const char* reading, QRgb colour) {
        item.setIcon(onePixmap(colour));
        item.setToolTip({{}, {}, QStringLiteral("CPU"), QString::fromLatin1(reading)});
    };

    // No host has read yet, so none is known to read again.
    item.setToolTip({{}, {}, QStringLiteral("CPU"), QStringLiteral("1%")});
    // No host has read yet, so NewToolTip is sent at once.
    ASSERT_TRUE(waitUntil([&] { return heard(QStringLiteral("NewToolTip")) == 1; }));

    // The host reads everything after the icon's signal: that read carries the tool tip.
    toolTipRead();
    showing("2%", qRgba(255, 0, 0, 255));
    ASSERT_TRUE(waitUntil([&] { return heard(QStringLiteral("NewIcon")) == 1; }));
    // The host's GetAll after NewIcon already carries "2%".
    EXPECT_EQ(toolTipRead(), QStringLiteral("2%"));
    // Waits past the tool tip's hold time. The held NewToolTip must have been dropped, since the
    // read above delivered it.
    waitUntil([] { return false; }, StatusNotifierItem::kToolTipWaitMilliseconds + 300);
    EXPECT_EQ(heard(QStringLiteral("NewToolTip")), 1);

    // A tool tip with no signal before it goes out at once: the read right
    // after would have ended any wait.
    item.setToolTip({{}, {}, QStringLiteral("CPU"), QStringLiteral("3%")});
    EXPECT_EQ(toolTipRead(), QStringLiteral("3%"));
    ASSERT_TRUE(waitUntil([&] { return heard(QStringLiteral("NewToolTip")) == 2; }));

    // A host that does not read after the icon gets the tool tip's signal after the wait.
    showing("4%", qRgba(0, 0, 255, 255));
    // No read followed this time, so the held NewToolTip goes out once the wait ends.
    ASSERT_TRUE(waitUntil([&] { return heard(QStringLiteral("NewToolTip")) == 3; }));

    // Once a host reads the tool tip by itself, it goes out at once, whatever others read.
    toolTipRead();
    // A Get of ToolTip alone: this host now reads the tool tip by itself.
    EXPECT_TRUE(itemProperty(item.serviceName(), QStringLiteral("ToolTip")).isValid());
    showing("5%", qRgba(0, 255, 0, 255));
    EXPECT_EQ(toolTipRead(), QStringLiteral("5%"));
    // For such a host, NewToolTip is sent at once, even though the GetAll above also carried the
    // text.
    ASSERT_TRUE(waitUntil([&] { return heard(QStringLiteral("NewToolTip")) == 4; }));
}

TEST(StatusNotifierItem, NewReadingsInTheToolTipAreToldOfAtMostOncePerSpacing) {
    StatusNotifierItem item(9, {});
    ASSERT_TRUE(item.isExported());
    // 400 ms between NewToolTip signals for changes in the text only.
    constexpr int kSpacing = 400;
    item.setToolTipSpacing(kSpacing);
    test::SignalRecorder recorder;
    ASSERT_TRUE(recorder.listenTo(item.serviceName()));
    const auto told = [&] {
        return static_cast<int>(recorder.members().count(QStringLiteral("NewToolTip")));
    };
    const auto read = [&] {
        registerTrayTypes();
        return qdbus_cast<TrayToolTip>(itemProperty(item.serviceName(), QStringLiteral("ToolTip")));
    };

    // The first tool tip has no earlier signal to be spaced from, so it is told of at once.
    item.setToolTip({{}, {}, QStringLiteral("CPU"), QStringLiteral("Usage: 1%")});
    ASSERT_TRUE(waitUntil([&] { return told() == 1; }));

    // Readings coming fast: a host asking gets the latest, and one signal follows them all.
    item.setToolTip({{}, {}, QStringLiteral("CPU"), QStringLiteral("Usage: 2%")});
    item.setToolTip({{}, {}, QStringLiteral("CPU"), QStringLiteral("Usage: 3%")});
    // Get answers with the latest text, whatever signal is still held.
    EXPECT_EQ(read().text, QStringLiteral("Usage: 3%"));
    // After a quarter of the spacing (100 ms), readings 2 and 3 are both still held.
    waitUntil([] { return false; }, kSpacing / 4);
    EXPECT_EQ(told(), 1);
    // Within 4 × 400 = 1600 ms exactly one more signal comes; the wait afterwards (500 ms) checks
    // no further one follows.
    ASSERT_TRUE(waitUntil([&] { return told() == 2; }, kSpacing * 4));
    waitUntil([] { return false; }, kSpacing + 100);
    EXPECT_EQ(told(), 2) << "the readings that came were told of once";

    // Another name is not a reading: it is told of at once, spacing or not.
    item.setToolTip({{}, {}, QStringLiteral("Memory"), QStringLiteral("Usage: 3%")});
    // A changed title is sent without waiting: well inside half the spacing (200 ms).
    ASSERT_TRUE(waitUntil([&] { return told() == 3; }, kSpacing / 2));
    EXPECT_EQ(read().title, QStringLiteral("Memory"));

    // The same tool tip again tells nothing.
    item.setToolTip({{}, {}, QStringLiteral("Memory"), QStringLiteral("Usage: 3%")});
    // One spacing plus 100 ms, long enough for any held signal to have gone out.
    waitUntil([] { return false; }, kSpacing + 100);
    EXPECT_EQ(told(), 3);
}

TEST(StatusNotifierItem, ARequestMayEndTheItemThatHeardIt) {
    std::unique_ptr<StatusNotifierItem> item;
    std::optional<std::pair<int, int>> clickedAt;
    StatusNotifierItem::Requests requests;
    // The handler records where it was asked to activate, then destroys the item from inside the
    // item's own request.
    requests.activate = [&](int x, int y) {
        clickedAt = std::make_pair(x, y);
        item.reset();
    };
    // The lambda captures item by reference, so it resets the pointer that holds the item built
    // here.
    item = std::make_unique<StatusNotifierItem>(6, std::move(requests));
    ASSERT_TRUE(item->isExported());
    const QString service = item->serviceName();
    EXPECT_TRUE(isOnTheBus(service));

    const QDBusMessage reply =
        callItem(service, kItemInterface, QStringLiteral("Activate"), {7, 9});
    // The caller still gets a normal return although the item ends while handling the call.
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    // Waits until the handler has run and the item is gone.
    ASSERT_TRUE(waitUntil([&] { return !item; }));
    EXPECT_EQ(clickedAt, std::make_pair(7, 9));
    // Destroying the item gives up its name on the bus.
    EXPECT_TRUE(waitUntil([&] { return !isOnTheBus(service); }));
}

TEST(PrivateBusConnection, ACallHearsItsAnswerAnErrorOrItsTimeout) {
    // A peer that takes calls and never answers them.
    std::unique_ptr<PrivateBusConnection> silent = PrivateBusConnection::toSessionBus();
    ASSERT_TRUE(silent);
    ASSERT_TRUE(silent->requestName(QStringLiteral("org.velto.Test.Silent")));
    int taken = 0;
    // The handler returns true: the message counts as handled, and no answer is ever sent.
    ASSERT_TRUE(silent->registerObject("/", [&](DBusMessage*) {
        ++taken;
        return true;
    }));
    // A second handler for the same path is refused.
    EXPECT_FALSE(silent->registerObject("/", [](DBusMessage*) { return true; }));

    std::unique_ptr<PrivateBusConnection> caller = PrivateBusConnection::toSessionBus();
    ASSERT_TRUE(caller);
    // Sends Hello to the given service and records the error name, or "answer" for anything else.
    const auto callTo = [&](const char* service, int timeout, std::vector<QString>& heard) {
        DBusMessagePtr message(
            dbus_message_new_method_call(service, "/", "org.velto.Test", "Hello"));
        return caller->call(message.get(), timeout, [&heard](DBusMessage* reply) {
            heard.push_back(dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_ERROR
                                ? QString::fromUtf8(dbus_message_get_error_name(reply))
                                : QStringLiteral("answer"));
        });
    };

    std::vector<QString> fromNobody, fromSilent, fromDbus;
    // No one owns this name, so the bus itself answers ServiceUnknown.
    ASSERT_TRUE(callTo("org.velto.Test.Nobody", 3000, fromNobody));
    // The silent peer never answers, so after 300 ms the call ends in NoReply.
    ASSERT_TRUE(callTo("org.velto.Test.Silent", 300, fromSilent));
    ASSERT_TRUE(waitUntil([&] { return !fromNobody.empty() && !fromSilent.empty(); }));
    EXPECT_EQ(fromNobody,
              std::vector<QString>{QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown")});
    EXPECT_EQ(fromSilent,
              std::vector<QString>{QStringLiteral("org.freedesktop.DBus.Error.NoReply")});
    // The silent peer's handler ran exactly once, so the call did reach it before timing out.
    EXPECT_EQ(taken, 1);

    // The bus itself answers, through the same loop.
    DBusMessagePtr ping(dbus_message_new_method_call(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.Peer", "Ping"));
    ASSERT_TRUE(caller->call(ping.get(), 3000, [&](DBusMessage* reply) {
        fromDbus.push_back(dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN
                               ? QStringLiteral("answer")
                               : QStringLiteral("error"));
    }));
    ASSERT_TRUE(waitUntil([&] { return !fromDbus.empty(); }));
    EXPECT_EQ(fromDbus, std::vector<QString>{QStringLiteral("answer")});

    // An answer may end the connection that heard it.
    std::unique_ptr<PrivateBusConnection> once = PrivateBusConnection::toSessionBus();
    ASSERT_TRUE(once);
    DBusMessagePtr again(dbus_message_new_method_call(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.Peer", "Ping"));
    bool ended = false;
    // The callback destroys the connection that is running it.
    ASSERT_TRUE(once->call(again.get(), 3000, [&](DBusMessage*) {
        once.reset();
        ended = true;
    }));
    ASSERT_TRUE(waitUntil([&] { return ended; }));

    // A connection that goes while a call is out never calls back.
    std::vector<QString> afterTheEnd;
    // A call with a 200 ms timeout is sent and its connection destroyed at once. The wait of 400
    // ms goes past that timeout, and the vector must still be empty.
    ASSERT_TRUE(callTo("org.velto.Test.Silent", 200, afterTheEnd));
    caller.reset();
    waitUntil([] { return false; }, 400);
    EXPECT_TRUE(afterTheEnd.empty());
}
