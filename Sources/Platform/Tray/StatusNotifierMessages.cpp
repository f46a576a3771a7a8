/*
 * Builds the org.kde.StatusNotifierItem messages with libdbus. One table holds a writer for each
 * property, and both single-property reads (appendProperty) and the GetAll dictionary
 * (newGetAllReply) go through it. The small writers nest variant, array and struct containers and
 * report failure as a bool. Each closes every container it opened, even after a failed write
 * inside. newGetAllReply builds the whole answer once, and forReply copies that answer for another
 * call, rewriting its reply serial and destination. The introspection text declares the same
 * seventeen properties as the table, and the two must stay in step.
 */
#include "Tray/StatusNotifierMessages.h"

#include <QByteArray>
#include <array>

namespace velto::platform::StatusNotifierMessages {

namespace {

// These signatures describe the variants' contents and must match the types the introspection data
// declares: the pixmap list is used for IconPixmap, OverlayIconPixmap and AttentionIconPixmap, and
// the tool tip's fields follow appendToolTip's order (icon name, pixmaps, title, text).
constexpr const char* kPixmapsSignature = "a(iiay)";
constexpr const char* kToolTipSignature = "(sa(iiay)ss)";

// Writes a value of @p signature into a variant opened on @p iter.
template <typename Write>
bool appendVariant(DBusMessageIter* iter, const char* signature, Write write) {
    DBusMessageIter variant;
    if (!dbus_message_iter_open_container(iter, DBUS_TYPE_VARIANT, signature, &variant))
        return false;
    const bool written = write(&variant);
    // The close is evaluated before written, so the variant is closed even when the write inside
    // it failed.
    return dbus_message_iter_close_container(iter, &variant) && written;
}

bool appendInt(DBusMessageIter* iter, dbus_int32_t value) {
    return dbus_message_iter_append_basic(iter, DBUS_TYPE_INT32, &value);
}

// Writes an array of @p signature on @p iter: one container of @p elementType
// per item of @p items, each filled by @p write. It stops at the first item
// that cannot be written, closing what it opened.
template <typename Items, typename Write>
bool appendArray(DBusMessageIter* iter, const char* signature, int elementType, const Items& items,
                 Write write) {
    DBusMessageIter array;
    if (!dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, signature, &array))
        return false;
    bool written = true;
    for (const auto& item : items) {
        DBusMessageIter element;
        // libdbus takes a null contained signature for struct and dict-entry containers, which is
        // why elementType is only ever one of those here.
        if (!dbus_message_iter_open_container(&array, elementType, nullptr, &element)) {
            written = false;
            break;
        }
        written = write(&element, item);
        // The element is closed whether or not its write succeeded, and a failure of either ends
        // the loop.
        written = dbus_message_iter_close_container(&array, &element) && written;
        if (!written)
            break;
    }
    return dbus_message_iter_close_container(iter, &array) && written;
}

bool appendPixmaps(DBusMessageIter* iter, const TrayPixmapList& pixmaps) {
    return appendArray(
        iter, "(iiay)", DBUS_TYPE_STRUCT, pixmaps,
        [](DBusMessageIter* structure, const TrayPixmap& pixmap) {
            DBusMessageIter bytes;
            // Width and height come before the byte array. If either int fails to append, the
            // array is never opened and false is returned; appendArray then closes the enclosing
            // struct.
            if (!appendInt(structure, pixmap.width) || !appendInt(structure, pixmap.height) ||
                !dbus_message_iter_open_container(structure, DBUS_TYPE_ARRAY, "y", &bytes))
                return false;
            const char* data = pixmap.pixels.constData();
            // The fixed-array append takes the address of the data pointer and an element count. A
            // 16x16 pixmap gives 1024 bytes, and empty pixels give an empty ay.
            return dbus_message_iter_append_fixed_array(&bytes, DBUS_TYPE_BYTE, &data,
                                                        int(pixmap.pixels.size())) &&
                   dbus_message_iter_close_container(structure, &bytes);
        });
}

bool appendToolTip(DBusMessageIter* iter, const TrayToolTip& toolTip) {
    DBusMessageIter structure;
    // The fields are written in the order of kToolTipSignature: string, pixmap array, string,
    // string.
    if (!dbus_message_iter_open_container(iter, DBUS_TYPE_STRUCT, nullptr, &structure))
        return false;
    const bool written =
        appendString(&structure, toolTip.iconName) && appendPixmaps(&structure, toolTip.pixmaps) &&
        appendString(&structure, toolTip.title) && appendString(&structure, toolTip.text);
    return dbus_message_iter_close_container(iter, &structure) && written;
}

bool appendStringVariant(DBusMessageIter* iter, const QString& text) {
    return appendVariant(iter, "s", [&](DBusMessageIter* v) { return appendString(v, text); });
}

using PropertyWriter = bool (*)(DBusMessageIter*, const Properties&);

// A property's name as it appears in Get and GetAll, paired with the function that writes its
// value as a variant.
struct Property {
    const char* name;
    PropertyWriter write;
};

// The names and images the item leaves empty.
bool appendNoName(DBusMessageIter* iter, const Properties&) {
    // The empty names are still sent as typed string variants, so every property the introspection
    // declares is present in GetAll.
    return appendStringVariant(iter, QString());
}

bool appendNoPixmaps(DBusMessageIter* iter, const Properties&) {
    // An empty list is written with the full a(iiay) signature, so hosts see the declared type
    // rather than a missing value.
    return appendVariant(iter, kPixmapsSignature,
                         [](DBusMessageIter* v) { return appendPixmaps(v, {}); });
}

// Every property of the interface, with the label extension hosts of the
// Ayatana family read. No menu is exported: a secondary click or a
// context-menu request opens the settings.
const std::array<Property, 17> kProperties = {{
    {"Category",
     [](DBusMessageIter* i, const Properties& p) { return appendStringVariant(i, p.category); }},
    {"Id", [](DBusMessageIter* i, const Properties& p) { return appendStringVariant(i, p.id); }},
    {"Title",
     [](DBusMessageIter* i, const Properties& p) { return appendStringVariant(i, p.title); }},
    {"Status",
     [](DBusMessageIter* i, const Properties& p) { return appendStringVariant(i, p.status); }},
    {"WindowId",
     [](DBusMessageIter* i, const Properties&) {
         // WindowId is always 0 here.
         return appendVariant(i, "i", [](DBusMessageIter* v) { return appendInt(v, 0); });
     }},
    {"IconName", &appendNoName},
    {"IconThemePath", &appendNoName},
    {"IconPixmap",
     [](DBusMessageIter* i, const Properties& p) {
         return appendVariant(i, kPixmapsSignature,
                              [&](DBusMessageIter* v) { return appendPixmaps(v, p.icon); });
     }},
    {"OverlayIconName", &appendNoName},
    {"OverlayIconPixmap", &appendNoPixmaps},
    {"AttentionIconName", &appendNoName},
    {"AttentionIconPixmap", &appendNoPixmaps},
    {"ToolTip",
     [](DBusMessageIter* i, const Properties& p) {
         return appendVariant(i, kToolTipSignature,
                              [&](DBusMessageIter* v) { return appendToolTip(v, p.toolTip); });
     }},
    {"ItemIsMenu",
     [](DBusMessageIter* i, const Properties&) {
         return appendVariant(i, "b", [](DBusMessageIter* v) {
             const dbus_bool_t no = FALSE;
             // A boolean is appended from a dbus_bool_t, which is the type libdbus reads for
             // DBUS_TYPE_BOOLEAN, not from a C++ bool.
             return bool(dbus_message_iter_append_basic(v, DBUS_TYPE_BOOLEAN, &no));
         });
     }},
    {"Menu",
     [](DBusMessageIter* i, const Properties&) {
         return appendVariant(i, "o", [](DBusMessageIter* v) {
             // Menu must still carry an object path. This one names no object the item exports.
             const char* path = "/NO_DBUSMENU";
             return bool(dbus_message_iter_append_basic(v, DBUS_TYPE_OBJECT_PATH, &path));
         });
     }},
    {"XAyatanaLabel",
     [](DBusMessageIter* i, const Properties& p) { return appendStringVariant(i, p.label); }},
    {"XAyatanaLabelGuide",
     [](DBusMessageIter* i, const Properties& p) { return appendStringVariant(i, p.labelGuide); }},
}};

// Every property, as the a{sv} of Properties.GetAll.
bool appendAllProperties(DBusMessageIter* iter, const Properties& properties) {
    // Each dict entry holds the name as a string key followed by that property's variant. Entries
    // follow the table's order.
    return appendArray(iter, "{sv}", DBUS_TYPE_DICT_ENTRY, kProperties,
                       [&](DBusMessageIter* entry, const Property& property) {
                           // The string is appended through the address of the name pointer, as
                           // libdbus expects for string types.
                           return dbus_message_iter_append_basic(entry, DBUS_TYPE_STRING,
                                                                 &property.name) &&
                                  property.write(entry, properties);
                       });
}

} // namespace

bool appendString(DBusMessageIter* iter, const QString& text) {
    // QString's UTF-8 is always well formed, which libdbus insists on; a NUL
    // would end the string early, so none is let through.
    QByteArray utf8 = text.toUtf8();
    utf8.replace('\0', "");
    // The pointer refers to utf8's buffer, which stays alive until the append has returned.
    const char* data = utf8.constData();
    return dbus_message_iter_append_basic(iter, DBUS_TYPE_STRING, &data);
}

bool appendProperty(DBusMessageIter* iter, const Properties& properties, std::string_view name) {
    // A linear search over the seventeen entries. When no name matches, nothing is written and
    // false comes back.
    for (const Property& property : kProperties)
        if (name == property.name)
            return property.write(iter, properties);
    return false;
}

DBusMessage* newGetAllReply(DBusMessage* call, const Properties& properties) {
    // libdbus addresses this reply to the call's sender, with the call's serial as its reply
    // serial.
    DBusMessage* reply = dbus_message_new_method_return(call);
    if (!reply)
        return nullptr;
    DBusMessageIter iter;
    dbus_message_iter_init_append(reply, &iter);
    if (!appendAllProperties(&iter, properties)) {
        // A half-written reply is released, so the caller receives either a complete dictionary or
        // null.
        dbus_message_unref(reply);
        return nullptr;
    }
    return reply;
}

DBusMessage* forReply(const DBusMessage* reply, DBusMessage* call) {
    // The copy keeps the body of the reply it was made from; only its addressing is rewritten
    // below.
    DBusMessage* copy = dbus_message_copy(reply);
    if (!copy)
        return nullptr;
    const char* sender = dbus_message_get_sender(call);
    if (!dbus_message_set_reply_serial(copy, dbus_message_get_serial(call)) ||
        (sender && !dbus_message_set_destination(copy, sender))) {
        dbus_message_unref(copy);
        return nullptr;
    }
    // Like any method return, the copy is marked as expecting no answer.
    dbus_message_set_no_reply(copy, TRUE);
    return copy;
}

const char* introspection() {
    // The doctype macro and the raw literal join into a single string literal. It has static
    // storage, so the returned pointer stays valid for the program's life.
    return DBUS_INTROSPECT_1_0_XML_DOCTYPE_DECL_NODE
        R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <property name="XAyatanaLabel" type="s" access="read"/>
    <property name="XAyatanaLabelGuide" type="s" access="read"/>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
    <signal name="XAyatanaNewLabel"><arg name="label" type="s"/><arg name="guide" type="s"/></signal>
  </interface>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get"><arg name="interface_name" type="s" direction="in"/><arg name="property_name" type="s" direction="in"/><arg name="value" type="v" direction="out"/></method>
    <method name="GetAll"><arg name="interface_name" type="s" direction="in"/><arg name="values" type="a{sv}" direction="out"/></method>
    <method name="Set"><arg name="interface_name" type="s" direction="in"/><arg name="property_name" type="s" direction="in"/><arg name="value" type="v" direction="in"/></method>
  </interface>
  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect"><arg name="xml_data" type="s" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.DBus.Peer">
    <method name="Ping"/>
    <method name="GetMachineId"><arg name="machine_uuid" type="s" direction="out"/></method>
  </interface>
</node>
)xml";
}

} // namespace velto::platform::StatusNotifierMessages
