/*
 * Builds the fixed autosave names of the status items, a widget's from its id after a constant
 * prefix.
 */
#include "MenuBar/StatusItemNames.h"

namespace velto::StatusItemNames {

QString widget(const QString& widgetID) {
    return QStringLiteral("velto.widget.") + widgetID;
}

QString compact() {
    return QStringLiteral("velto.compact");
}

QString settings() {
    return QStringLiteral("velto.settings");
}

} // namespace velto::StatusItemNames
