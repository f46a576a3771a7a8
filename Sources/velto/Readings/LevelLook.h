#pragma once

#include "Alerts/AlertLevel.h"
#include "Readings/ReadingIcon.h"

#include <QColor>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringView>

/**
 * How a reading at warning or critical looks: in the desktop's own warning and critical
 * colours, made to read on the panel or window behind them, and with a line that says
 * since when. Stateless; the caller says which desktop and which background.
 */
namespace velto::LevelLook {

/// The warning and critical colours a desktop uses for text, on a dark and a light
/// background.
struct Colours {
    QColor warning;
    QColor critical;
};

/// The least contrast a level's colour keeps against its background (WCAG's for large
/// text and graphics).
inline constexpr double kLeastContrast = 3.0;

/**
 * The colours of @p desktop (XDG_CURRENT_DESKTOP, which may list several) on @p background:
 * on KDE Plasma, the colour scheme's ForegroundNeutral and ForegroundNegative of its
 * window colours, read from @p kdeGlobals (the text of kdeglobals; Breeze's where it says
 * nothing); elsewhere GNOME's (Adwaita's) warning and error colours, which GTK desktops
 * share. Each is darkened or lightened, keeping its hue, until it keeps kLeastContrast
 * against @p background.
 */
Colours coloursOf(QStringView desktop, QStringView kdeGlobals, ReadingIcon::Panel background);

/// The colour of @p level in @p colours; invalid for Normal, which keeps its own colours.
QColor colour(const Colours& colours, AlertLevel level);

/// @p colour made to keep kLeastContrast against @p background, keeping its hue.
QColor readableOn(QColor colour, QColor background);

/// Dark or light, as the lightness of @p window puts it.
ReadingIcon::Panel backgroundOf(QColor window);

/// "Warning since 14:32" or "Critical since 14:32", with the date ("Dec 12, 14:32") when
/// @p since lies on another day than @p now; empty for Normal or an invalid time.
QString sinceText(AlertLevel level, const QDateTime& since, const QDateTime& now,
                  const QLocale& locale = QLocale());

/// @p since on a monotonic clock that reads @p monotonicNow at @p wallNow, as a wall-clock
/// time; invalid for NaN.
QDateTime wallTime(double since, double monotonicNow, const QDateTime& wallNow);

} // namespace velto::LevelLook
