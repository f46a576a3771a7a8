/*
 * Marshals the tray's pixmap and tool-tip structs to and from QtDBus arguments, and registers them
 * with QtDBus once per process. Each struct travels as one D-Bus structure. The writer and the
 * reader of a type must list its fields in the same order.
 */
#include "TrayBusTypes.h"

#include <QDBusMetaType>

namespace velto::platform {

QDBusArgument& operator<<(QDBusArgument& argument, const TrayPixmap& pixmap) {
    argument.beginStructure();
    // Width, height, then the pixel bytes. The reader takes them in this order, so changing only
    // one side misreads every image.
    argument << pixmap.width << pixmap.height << pixmap.pixels;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, TrayPixmap& pixmap) {
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.pixels;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const TrayToolTip& toolTip) {
    argument.beginStructure();
    // The pixmap list nests inside this structure, and each element goes through the TrayPixmap
    // operators above.
    argument << toolTip.iconName << toolTip.pixmaps << toolTip.title << toolTip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, TrayToolTip& toolTip) {
    argument.beginStructure();
    argument >> toolTip.iconName >> toolTip.pixmaps >> toolTip.title >> toolTip.text;
    argument.endStructure();
    return argument;
}

} // namespace velto::platform

namespace velto::test {

void registerTrayTypes() {
    // A function-local static is initialised only once, so later calls register nothing anew.
    static const bool registered = [] {
        qDBusRegisterMetaType<platform::TrayPixmap>();
        qDBusRegisterMetaType<platform::TrayPixmapList>();
        qDBusRegisterMetaType<platform::TrayToolTip>();
        return true;
    }();
    (void)registered;
}

} // namespace velto::test
