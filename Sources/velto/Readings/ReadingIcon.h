#pragma once

#include "Readings/HistoryRing.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringView>
#include <VeltoPluginKit/GaugeReadings.h>
#include <optional>
#include <vector>

class QPainter;

/**
 * Tray icons drawn straight from a gauge's readings with QPainter: the value as figures
 * and, in the gauge's own accent colour, a level bar or a sparkline of its recent past,
 * so that the gauges can be told apart at 16 px and read at 22 px on dark and light
 * panels. Stateless; the caller gathers the readings and the panel's look.
 */
namespace velto::ReadingIcon {

/// The colour behind the icon, as the panel draws it.
enum class Panel { Dark, Light };

/// Square, as KDE Plasma, Xfce and Cinnamon ask; wide, where a horizontal panel leaves room
/// for a label.
enum class Shape { Square, Wide };

/// How far back a sparkline reaches, in seconds.
inline constexpr double kSparklineWindow = 60.0;
/// The columns a sparkline is made of, each the highest value of its stretch of time.
inline constexpr int kSparklineColumns = 30;
/// The steps a bar or a column is filled in: enough for the largest icon's pixels.
inline constexpr int kLevelSteps = 64;

struct IconInput {
    /// The widget's id ("cpu", "ram", "gpu", "network" or a plug-in's own).
    QString widgetId;
    /// The reading the icon shows, the headline of the widget's readings.
    Reading headline;
    /// The recent samples of @ref headline; without them the icon shows a level bar.
    const HistoryRing* history = nullptr;
    /// The time of the newest moment the sparkline shows, on the ring's clock.
    double now = 0.0;
    Panel panel = Panel::Dark;
    Shape shape = Shape::Square;

    /// What drawing works out from the history, once for every size: see prepare().
    struct Prepared {
        std::vector<double> columns;
        double top = 0.0;
    };
    std::optional<Prepared> prepared;
    /// The colour of the reading's alert level, which its figures take (and its bar in a
    /// combined icon too small for figures); invalid while the level is normal.
    QColor levelColour;
};

/// Works out @p input's sparkline and the top of its scale now, so that drawing it at
/// many sizes, and its face, do not go through its history each time.
void prepare(IconInput& input);

/// The colour that marks @p widgetId's icons: fixed for the built-in gauges, derived
/// from the id for any other, the same in every run. Each reads on both panels.
QColor accent(const QString& widgetId);

/// The figures' colour on @p panel: light on dark, dark on light.
QColor textColour(Panel panel);

/// A typical panel's colour, for checking contrast and for renders.
QColor panelColour(Panel panel);

/// WCAG contrast ratio of two colours, 1 (none) to 21 (black on white).
double contrast(QColor a, QColor b);

/// The value as the icon's figures, at most four glyphs: a ratio, or bytes with a maximum
/// (memory in use), as a whole percent without the sign ("42"), other bytes and rates
/// stepping by 1024 ("512", "1.5K", "12M"),
/// temperatures with a degree ("47°"), seconds by their largest unit ("3m"). A value that
/// is not a number, or a size or rate below zero, reads "—". @p brief drops the decimal
/// ("2K" for 1.5 KiB) where even four glyphs are too many.
QString compactText(const Reading& reading, bool brief = false);

/// How full the level bar is, 0 to 1: a ratio as it is, another value against the
/// reading's maximum, else against @p scaleTop (the top of its recent past) when that is
/// positive, else on a logarithmic scale up to a gigabit for rates. NaN when the value is
/// not a number.
double level(const Reading& reading, double scaleTop);

/**
 * @p input's recent past as kSparklineColumns columns, oldest first, each the highest
 * value within its stretch against the scale's top, 0 to 1 in kLevelSteps steps; NaN where
 * the stretch holds no value. Stretches are fixed on the clock (every
 * kSparklineWindow / kSparklineColumns seconds), so the columns move a whole column at a
 * time and stay the same while nothing in them changes. Empty without history.
 */
std::vector<double> sparkline(const IconInput& input);

/**
 * What the icon of @p inputs shows, at any size: equal exactly when every icon drawn
 * from them looks the same, so that nothing is drawn again while it stays the same.
 */
QByteArray face(const std::vector<IconInput>& inputs);

/**
 * The look of the panel the tray sits on, from what the desktop tells: the GTK theme
 * the session names in GTK_THEME ("Adwaita:dark", "Adwaita-dark" or a light one) where it
 * names one; on KDE Plasma, whose panel follows the colour scheme, the lightness of the
 * application palette's window colour (0 to 255); elsewhere dark, as the panels of GNOME,
 * Xfce and Cinnamon are out of the box.
 */
Panel panelOf(QStringView gtkTheme, QStringView desktop, int paletteLightness);

/// Whether @p desktop (XDG_CURRENT_DESKTOP, a colon-separated list) names KDE Plasma.
bool isPlasma(QStringView desktop);

/// One gauge's icon, @p pixels in device-independent pixels, drawn at @p dpr: the
/// image is @p pixels × @p dpr and carries that ratio. Transparent where nothing is drawn.
QImage draw(const IconInput& input, QSize pixels, qreal dpr);

/// Paints what draw() draws with @p painter, its top left corner at the painter's origin,
/// over what is there. Whole pixels are those of the painter's device at the painter's
/// scale, so that an icon painted into part of a larger image looks as one drawn alone.
void paint(QPainter& painter, const IconInput& input, QSize pixels);

/**
 * One square standing for every gauge in @p inputs, for hosts that show a single item:
 * each gauge a bar in its accent, side by side; from 24 px up a cell per gauge with its
 * figures above its bar.
 */
QImage drawCombined(const std::vector<IconInput>& inputs, QSize pixels, qreal dpr);

/// Paints what drawCombined() draws with @p painter, as paint() does.
void paintCombined(QPainter& painter, const std::vector<IconInput>& inputs, QSize pixels);

} // namespace velto::ReadingIcon
