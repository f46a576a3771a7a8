/*
 * Chooses and formats how a raised reading looks. coloursOf takes Plasma's colour-scheme colours
 * through kdeColour and parseRgb, falling back to built-in ones, or else a fixed pair chosen by
 * dark or light background. It then passes both through readableOn against the panel colour.
 * sinceText and wallTime turn a monotonic since into a short local time.
 */
#include "Readings/LevelLook.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace velto::LevelLook {

namespace {

// GNOME's text colours for warnings and errors, as on a light and on a dark window.
const QColor kAdwaitaWarningLight(0x9c, 0x6e, 0x03);
const QColor kAdwaitaWarningDark(0xf8, 0xe4, 0x5c);
const QColor kAdwaitaErrorLight(0xc0, 0x1c, 0x28);
const QColor kAdwaitaErrorDark(0xff, 0x7b, 0x63);
// Breeze's neutral and negative text, which a colour scheme may change.
const QColor kBreezeNeutral(0xf6, 0x74, 0x00);
const QColor kBreezeNegative(0xda, 0x44, 0x53);

/// "r,g,b" as a colour; invalid for anything else.
QColor parseRgb(QStringView text) {
    // The count == 3 test inside the loop rejects a fourth part, and fewer than three parts give
    // an invalid colour.
    int channels[3] = {0, 0, 0};
    int count = 0;
    for (const QStringView part : text.tokenize(u',')) {
        bool ok = false;
        // Each part is trimmed, so "10, 20 ,30" reads as (10, 20, 30).
        const int value = part.trimmed().toInt(&ok);
        if (!ok || value < 0 || value > 255 || count == 3)
            return {};
        channels[count++] = value;
    }
    return count == 3 ? QColor(channels[0], channels[1], channels[2]) : QColor();
}

/// @p key's colour in kdeglobals' [Colors:Window] group; invalid where it has none.
QColor kdeColour(QStringView kdeGlobals, QStringView key) {
    bool inWindow = false;
    for (QStringView line : kdeGlobals.tokenize(u'\n')) {
        line = line.trimmed();
        if (line.startsWith(u'[')) {
            // Any later header ends the group, so keys count only between [Colors:Window] and the
            // next header.
            inWindow = line == u"[Colors:Window]";
            continue;
        }
        if (!inWindow)
            continue;
        const qsizetype equals = line.indexOf(u'=');
        // equals > 0 skips lines that start with '='; the first line with the key wins.
        if (equals > 0 && line.left(equals).trimmed() == key)
            return parseRgb(line.mid(equals + 1));
    }
    return {};
}

} // namespace

QColor readableOn(QColor colour, QColor background) {
    if (!colour.isValid() || !background.isValid())
        return colour;
    // Darkening is chosen when black contrasts more than white with the background, that is, on a
    // light background.
    const bool darken =
        ReadingIcon::contrast(background, Qt::black) > ReadingIcon::contrast(background, Qt::white);
    // Twenty steps of the lightness are enough to reach black or white from any colour.
    QColor step = colour.toHsl();
    for (int i = 0; i < 20 && ReadingIcon::contrast(step, background) < kLeastContrast; ++i) {
        // If even black or white cannot reach kLeastContrast, the loop ends on the last step and
        // returns it.
        const int lightness = step.lightness() + (darken ? -13 : 13);
        step.setHsl(step.hslHue(), step.hslSaturation(), std::clamp(lightness, 0, 255));
    }
    return step.toRgb();
}

Colours coloursOf(QStringView desktop, QStringView kdeGlobals, ReadingIcon::Panel background) {
    const bool dark = background == ReadingIcon::Panel::Dark;
    Colours colours;
    if (ReadingIcon::isPlasma(desktop)) {
        const QColor neutral = kdeColour(kdeGlobals, u"ForegroundNeutral");
        const QColor negative = kdeColour(kdeGlobals, u"ForegroundNegative");
        colours.warning = neutral.isValid() ? neutral : kBreezeNeutral;
        colours.critical = negative.isValid() ? negative : kBreezeNegative;
    } else {
        colours.warning = dark ? kAdwaitaWarningDark : kAdwaitaWarningLight;
        colours.critical = dark ? kAdwaitaErrorDark : kAdwaitaErrorLight;
    }
    // The colours are checked against the fixed panel colour for the chosen background, not the
    // real window colour.
    const QColor behind = ReadingIcon::panelColour(background);
    colours.warning = readableOn(colours.warning, behind);
    colours.critical = readableOn(colours.critical, behind);
    return colours;
}

QColor colour(const Colours& colours, AlertLevel level) {
    switch (level) {
    case AlertLevel::Warning:
        return colours.warning;
    case AlertLevel::Critical:
        return colours.critical;
    case AlertLevel::Normal:
        break;
    }
    return {};
}

ReadingIcon::Panel backgroundOf(QColor window) {
    // An invalid colour counts as dark, and lightness is on the 0–255 scale.
    return window.isValid() && window.lightness() >= 128 ? ReadingIcon::Panel::Light
                                                         : ReadingIcon::Panel::Dark;
}

QString sinceText(AlertLevel level, const QDateTime& since, const QDateTime& now,
                  const QLocale& locale) {
    if (level == AlertLevel::Normal || !since.isValid())
        return {};
    // Hours and minutes in the locale's order; seconds would only change every glance.
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // Removes the seconds with their separator, e.g. "HH:mm:ss" becomes "HH:mm".
    format.remove(QRegularExpression(QStringLiteral("[:.]ss?")));
    const QString time = locale.toString(since.time(), format);
    // The date is added only when now is valid and falls on another day.
    const QString when = now.isValid() && since.date() != now.date()
                             ? QStringLiteral("%1, %2").arg(
                                   locale.toString(since.date(), QStringLiteral("MMM d")), time)
                             : time;
    return level == AlertLevel::Critical ? QStringLiteral("Critical since %1").arg(when)
                                         : QStringLiteral("Warning since %1").arg(when);
}

QDateTime wallTime(double since, double monotonicNow, const QDateTime& wallNow) {
    if (!std::isfinite(since) || !std::isfinite(monotonicNow) || !wallNow.isValid())
        return {};
    // Clamped so that a since later than now maps to wallNow rather than the future; e.g.
    // monotonicNow 1000 and since 880 give wallNow minus 120 000 ms.
    const double ago = std::max(0.0, monotonicNow - since);
    return wallNow.addMSecs(-static_cast<qint64>(std::llround(ago * 1000.0)));
}

} // namespace velto::LevelLook
