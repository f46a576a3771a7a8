#include "Tray/TrayLabel.h"

namespace velto::platform::TrayLabel {

// Example: "12.5%" becomes "88.8%", which wins only when longer; at equal length previous stays.
QString guide(const QString& text, const QString& previous) {
    QString widest = text;
    for (QChar& character : widest) {
        if (character.isDigit())
            character = QLatin1Char('8');
    }
    return widest.size() > previous.size() ? widest : previous;
}

} // namespace velto::platform::TrayLabel
