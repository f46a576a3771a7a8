// The GetAll answer as written at once, against what libdbus writes value by value.

#include <QImage>
#include <QtEndian>
#include <Tray/PrivateBusConnection.h>
#include <Tray/StatusNotifierMessages.h>
#include <gtest/gtest.h>
#include <vector>

using namespace velto::platform;
namespace Messages = velto::platform::StatusNotifierMessages;

namespace {

// The order both writers must emit: libraryBody walks this list, and the second test checks the
// reply names come back in exactly this order.
const std::vector<const char*> kNames = {"Category",
                                         "Id",
                                         "Title",
                                         "Status",
                                         "WindowId",
                                         "IconName",
                                         "IconThemePath",
                                         "IconPixmap",
                                         "OverlayIconName",
                                         "OverlayIconPixmap",
                                         "AttentionIconName",
                                         "AttentionIconPixmap",
                                         "ToolTip",
                                         "ItemIsMenu",
                                         "Menu",
                                         "XAyatanaLabel",
                                         "XAyatanaLabelGuide"};

// A fixed serial (7) and sender (":1.42") keep every reply header the same, and give the second
// test known values for reply serial and destination.
DBusMessagePtr getAllCall() {
    DBusMessagePtr call(dbus_message_new_method_call("org.kde.StatusNotifierItem-1-1",
                                                     "/StatusNotifierItem",
                                                     DBUS_INTERFACE_PROPERTIES, "GetAll"));
    dbus_message_set_serial(call.get(), 7);
    dbus_message_set_sender(call.get(), ":1.42");
    return call;
}

// The body of a marshalled message: after the fixed header, its fields and their padding.
QByteArray bodyOf(DBusMessage* message) {
    char* data = nullptr;
    int length = 0;
    // If marshalling fails, the body is empty and the comparison fails instead of reading garbage.
    if (!dbus_message_marshal(message, &data, &length))
        return {};
    const QByteArray bytes(data, length);
    dbus_free(data);
    // Offset 12 of the header holds the byte length of the header-field array, read as
    // little-endian (the test skips other byte orders). The body starts after the 16 fixed bytes
    // plus the fields, rounded up to 8: with 61 bytes of fields, (16 + 61 + 7) / 8 * 8 = 80.
    const quint32 fields = qFromLittleEndian<quint32>(bytes.constData() + 12);
    const qsizetype body = (16 + qsizetype(fields) + 7) / 8 * 8;
    return bytes.mid(body);
}

// The answer as libdbus writes it, one property at a time.
QByteArray libraryBody(const Messages::Properties& properties) {
    // Each entry is opened, given its name, filled by appendProperty, then closed. The EXPECT
    // carries the name, so a property libdbus could not write is named in the failure.
    DBusMessagePtr call = getAllCall();
    DBusMessagePtr reply(dbus_message_new_method_return(call.get()));
    DBusMessageIter iter;
    DBusMessageIter array;
    dbus_message_iter_init_append(reply.get(), &iter);
    dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "{sv}", &array);
    for (const char* name : kNames) {
        DBusMessageIter entry;
        dbus_message_iter_open_container(&array, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &name);
        EXPECT_TRUE(Messages::appendProperty(&entry, properties, name)) << name;
        dbus_message_iter_close_container(&array, &entry);
    }
    dbus_message_iter_close_container(&iter, &array);
    return bodyOf(reply.get());
}

TrayPixmap pixmap(int width, int height, char fill) {
    // Four bytes per pixel, all set to the fill byte; qsizetype keeps the multiplication wide.
    return {width, height, QByteArray(qsizetype(width) * height * 4, fill)};
}

} // namespace

TEST(StatusNotifierMessages, TheAnswerWrittenAtOnceIsWhatLibdbusWritesValueByValue) {
    if (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
        GTEST_SKIP() << "libdbus writes in the machine's byte order";
    // All fields at their defaults.
    Messages::Properties plain;

    // Texts of every length modulo 4 and 8, which move what follows them; a NUL and
    // letters beyond ASCII; images whose byte counts leave the next one unaligned.
    Messages::Properties full;
    full.id = QStringLiteral("velto.widget.network");
    full.title = QStringLiteral("Réseau ↓");
    full.status = QStringLiteral("Passive");
    // Byte counts of 4, 60, 0 and 1936 (22 × 22 × 4).
    full.icon = {pixmap(1, 1, '\x11'), pixmap(3, 5, '\x7f'), pixmap(0, 0, 0), pixmap(22, 22, 1)};
    full.label = QStringLiteral("1.5 KB/s");
    full.labelGuide = QStringLiteral("888.8 KB/s");
    full.toolTip = {QStringLiteral("a"),
                    {pixmap(2, 1, '\xff')},
                    QStringLiteral("ab"),
                    QStringLiteral("Download: 1.5 KB/s\nUp\u0000load: 0 B/s")};

    // A different category, a 20-byte image, no tool-tip pixmaps and a three-letter label, so the
    // padding falls elsewhere again.
    Messages::Properties odd = full;
    odd.category = QStringLiteral("SystemServices");
    odd.icon = {pixmap(5, 1, '\x01')};
    odd.toolTip.pixmaps.clear();
    odd.label = QStringLiteral("abc");

    for (const Messages::Properties* properties : {&plain, &full, &odd}) {
        const QByteArray written = Messages::getAllBody(*properties);
        // Compared as hex, so a mismatch prints the bytes readably. The id names the set that
        // failed; it is empty for the plain set.
        EXPECT_EQ(written.toHex(), libraryBody(*properties).toHex())
            << properties->id.toStdString();
    }
}

TEST(StatusNotifierMessages, TheAnswerIsAddressedToItsCallAndReadsBack) {
    Messages::Properties properties;
    properties.title = QStringLiteral("CPU");
    properties.icon = {pixmap(2, 2, '\x42')};
    properties.label = QStringLiteral("37%");
    DBusMessagePtr call = getAllCall();
    DBusMessagePtr reply(Messages::newGetAllReply(call.get(), properties));
    ASSERT_TRUE(reply);
    EXPECT_EQ(dbus_message_get_type(reply.get()), DBUS_MESSAGE_TYPE_METHOD_RETURN);
    // The reply serial is the call's 7, and the destination is the call's sender.
    EXPECT_EQ(dbus_message_get_reply_serial(reply.get()), 7u);
    EXPECT_STREQ(dbus_message_get_destination(reply.get()), ":1.42");
    EXPECT_STREQ(dbus_message_get_signature(reply.get()), "a{sv}");
    // Unsent, it carries no serial of its own: the connection gives it the next one.
    EXPECT_EQ(dbus_message_get_serial(reply.get()), 0u);

    DBusMessageIter iter;
    DBusMessageIter array;
    ASSERT_TRUE(dbus_message_iter_init(reply.get(), &iter));
    dbus_message_iter_recurse(&iter, &array);
    std::vector<std::string> names;
    QString label;
    // Walks entries until the array holds no further dict entry.
    for (; dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_DICT_ENTRY;
         dbus_message_iter_next(&array)) {
        DBusMessageIter entry;
        DBusMessageIter variant;
        const char* name = nullptr;
        dbus_message_iter_recurse(&array, &entry);
        dbus_message_iter_get_basic(&entry, &name);
        names.emplace_back(name);
        dbus_message_iter_next(&entry);
        dbus_message_iter_recurse(&entry, &variant);
        // Only the label's value is read from its variant; the other entries are checked by name
        // alone.
        if (names.back() == "XAyatanaLabel") {
            const char* text = nullptr;
            dbus_message_iter_get_basic(&variant, &text);
            label = QString::fromUtf8(text);
        }
    }
    EXPECT_EQ(names, std::vector<std::string>(kNames.begin(), kNames.end()));
    EXPECT_EQ(label, QStringLiteral("37%"));
}
