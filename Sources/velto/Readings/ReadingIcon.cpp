#include "Readings/ReadingIcon.h"

#include "Readings/HistoryPlot.h"
#include "Readings/HistoryWindow.h"

#include <QFont>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>

namespace velto::ReadingIcon {
namespace {

const QString kDash = QStringLiteral("\u2014");

double channel(int value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(QColor colour) {
    return 0.2126 * channel(colour.red()) + 0.7152 * channel(colour.green()) +
           0.0722 * channel(colour.blue());
}

// The value stepped by @p base through @p suffixes: whole from 10 up, one decimal below
// (without a trailing ".0"), never more than three figures before the suffix.
template <std::size_t N>
QString stepped(double value, double base, const std::array<const char*, N>& suffixes, bool brief) {
    std::size_t step = 0;
    while (value >= 999.5 && step + 1 < N) {
        value /= base;
        ++step;
    }
    if (value >= 999.5)
        return QStringLiteral(">999") + QLatin1String(suffixes[N - 1]);
    QString figures;
    if (step == 0 || value >= 9.95 || brief) {
        figures = QString::number(std::llround(value));
    } else {
        figures = QString::number(value, 'f', 1);
        if (figures.endsWith(QLatin1String(".0")))
            figures.chop(2);
    }
    return figures + QLatin1String(suffixes[step]);
}

const std::array<const char*, 9> kBinary{"", "K", "M", "G", "T", "P", "E", "Z", "Y"};
const std::array<const char*, 5> kDecimal{"", "K", "M", "G", "T"};

QString seconds(double value) {
    struct Unit {
        double length;
        const char* suffix;
    };
    static constexpr std::array<Unit, 4> units{
        {{86400.0, "d"}, {3600.0, "h"}, {60.0, "m"}, {1.0, "s"}}};
    for (const Unit& unit : units) {
        if (value >= unit.length || unit.length == 1.0) {
            const long long count = std::llround(value / unit.length);
            return count > 999 ? QStringLiteral(">999d")
                               : QString::number(count) + QLatin1String(unit.suffix);
        }
    }
    return kDash;
}

// The figures' font: bold, fully hinted, at the largest whole pixel size whose digits fit
// @p box (@p text's ink at most as tall and as wide as the box). One figure takes the
// room of two, so that the size holds while a value goes from 9 to 10.
QFont fittingFont(const QString& text, QSizeF box) {
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
    font.setBold(true);
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    for (int size = std::max(6, int(box.height() * 1.5)); size > 5; --size) {
        font.setPixelSize(size);
        // The height of the digits, whatever the text: a dash must not grow to fill it.
        const QFontMetrics metrics(font);
        const QRect ink = metrics.tightBoundingRect(QStringLiteral("0"));
        if (ink.height() <= box.height() &&
            std::max(metrics.horizontalAdvance(text),
                     metrics.horizontalAdvance(QStringLiteral("88"))) <= box.width() + 1)
            return font;
    }
    font.setPixelSize(5);
    return font;
}

// Figures laid out in a box: their font, the ink of a digit and the text's advance. The
// raw font is the same font's engine held on to: drawing through QFont resolves the font
// for the image anew each time, and shapes the text, which cost more than the rest of an
// icon together.
struct Fitted {
    QFont font;
    QRawFont raw;
    QRect digits;
    int width = 0;
};

// fittingFont() and the measures drawing needs, kept by the text's shape and the box:
// finding the size asks the font's metrics a dozen times, and an icon drawn at every
// size for every reading would ask again and again. Digits are all as wide (tabular), so
// "42" and "17" share one entry. Main thread only, like everything that draws.
const Fitted& fitted(const QString& text, QSizeF box) {
    struct Key {
        QString shape;
        int width;
        int height;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const {
            return qHash(key.shape) ^ (std::size_t(key.width) << 16) ^ std::size_t(key.height);
        }
    };
    static std::unordered_map<Key, Fitted, KeyHash> kept;
    QString shape = text;
    for (QChar& character : shape)
        if (character.isDigit())
            character = QLatin1Char('0');
    Key key{shape, int(std::lround(box.width() * 4)), int(std::lround(box.height() * 4))};
    const auto found = kept.find(key);
    if (found != kept.end())
        return found->second;
    // A few shapes and sizes come back again and again; past those, start afresh.
    if (kept.size() >= 256)
        kept.clear();
    Fitted fit;
    fit.font = fittingFont(shape, box);
    const QFontMetrics metrics(fit.font);
    fit.digits = metrics.tightBoundingRect(QStringLiteral("0"));
    fit.width = metrics.horizontalAdvance(shape);
    fit.raw = QRawFont::fromFont(fit.font);
    return kept.emplace(std::move(key), std::move(fit)).first->second;
}

// Draws @p text on the baseline at @p origin in @p fit's font. Figures and their units need
// no shaping: each character's glyph is set at the advance of the one before. A character
// the font lacks goes the long way, where the font's fallbacks supply it.
void drawText(QPainter& painter, const Fitted& fit, QPointF origin, const QString& text) {
    QList<quint32> glyphs =
        fit.raw.isValid() ? fit.raw.glyphIndexesForString(text) : QList<quint32>();
    const bool complete = !glyphs.isEmpty() && glyphs.size() == text.size() &&
                          std::find(glyphs.cbegin(), glyphs.cend(), 0u) == glyphs.cend();
    if (!complete) {
        painter.setFont(fit.font);
        painter.drawText(origin, text);
        return;
    }
    QList<QPointF> positions = fit.raw.advancesForGlyphIndexes(glyphs);
    double x = 0.0;
    for (QPointF& position : positions) {
        const double advance = position.x();
        position = QPointF(x, 0.0);
        x += advance;
    }
    QGlyphRun run;
    run.setRawFont(fit.raw);
    run.setGlyphIndexes(std::move(glyphs));
    run.setPositions(std::move(positions));
    painter.drawGlyphRun(origin, run);
}

// Digits shorter than this many of the icon's pixels are hard to read.
constexpr int kLegibleDigits = 8;

// Draws @p reading's figures centred on the digits' ink in @p box, on whole pixels: the
// brief form where the full one's digits would come out too small to read.
void drawFigures(QPainter& painter, const Reading& reading, const QRectF& box, QColor colour) {
    QString text = compactText(reading);
    const Fitted* fit = &fitted(text, box.size());
    const QString brief = compactText(reading, true);
    // Measured in the icon's own pixels: an icon drawn at twice the pixels for a host
    // that scales it down, or for a screen of twice the density, shows no larger.
    if (brief != text && fit->digits.height() < kLegibleDigits) {
        text = brief;
        fit = &fitted(brief, box.size());
    }
    const double x = std::round(box.center().x() - fit->width / 2.0);
    const double y =
        std::round(box.center().y() - (fit->digits.top() + fit->digits.bottom() + 1) / 2.0);
    painter.setPen(colour);
    drawText(painter, *fit, QPointF(x, y), text);
}

QColor faded(QColor colour) {
    colour.setAlphaF(0.35f);
    return colour;
}

// The top of @p input's recent past, or NaN without history.
double recentTop(const IconInput& input) {
    if (input.history == nullptr)
        return std::nan("");
    const HistoryWindow::Summary summary =
        HistoryWindow::summarize(*input.history, input.now, kSparklineWindow);
    return HistoryPlot::scaleTop(input.headline.unit, input.headline.maximum, summary.maximum);
}

double topOf(const IconInput& input) {
    return input.prepared ? input.prepared->top : recentTop(input);
}

enum class Direction { Horizontal, Vertical };

// A track in the faded accent, filled in the full accent to @p fill (0 to 1, NaN empty).
void drawBar(QPainter& painter, const QRectF& area, double fill, QColor colour,
             Direction direction) {
    painter.fillRect(area, faded(colour));
    if (!std::isfinite(fill) || fill <= 0.0)
        return;
    if (direction == Direction::Horizontal) {
        // At least one pixel, so that a small load still shows.
        const double length = std::max(1.0, std::round(area.width() * fill));
        painter.fillRect(QRectF(area.left(), area.top(), length, area.height()), colour);
    } else {
        const double length = std::max(1.0, std::round(area.height() * fill));
        painter.fillRect(QRectF(area.left(), area.bottom() - length, area.width(), length), colour);
    }
}

// The recent past of the headline as columns in the accent over a faded track. Drawn per
// pixel of the image, not per column, with whole-pixel rectangles and the top pixel's
// share as its alpha: the look of antialiased columns at a fraction of the cost, since
// at icon sizes a column is narrower than a pixel.
void drawSparkline(QPainter& painter, const QRectF& area, const IconInput& input, QColor colour) {
    painter.fillRect(area, faded(colour));
    const std::vector<double> columns = input.prepared ? input.prepared->columns : sparkline(input);
    if (columns.empty())
        return;
    // The device's pixels per unit: its pixel ratio, times any scale the painter is set to.
    const qreal scale = std::abs(painter.deviceTransform().m11());
    const qreal ratio = scale > 0.0 ? scale : 1.0;
    const int left = int(std::lround(area.left() * ratio));
    const int right = int(std::lround(area.right() * ratio));
    const double bottom = std::round(area.bottom() * ratio);
    const double height = area.height() * ratio;
    const double perPixel = double(columns.size()) / std::max(1, right - left);
    const bool wasAntialiased = painter.testRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::Antialiasing, false);
    QColor top = colour;
    for (int x = left; x < right; ++x) {
        // The highest column the pixel covers.
        const std::size_t first = std::size_t(std::floor((x - left) * perPixel));
        const std::size_t last =
            std::min(columns.size(), std::size_t(std::ceil((x - left + 1) * perPixel)));
        double value = std::numeric_limits<double>::quiet_NaN();
        for (std::size_t i = first; i < last; ++i)
            if (std::isfinite(columns[i]) && !(columns[i] <= value))
                value = columns[i];
        if (!std::isfinite(value) || value <= 0.0)
            continue;
        // At least a pixel's height, so that a small load still shows.
        const double rise = std::clamp(value * height, ratio, height);
        const double whole = std::floor(rise);
        if (whole > 0.0)
            painter.fillRect(
                QRectF(x / ratio, (bottom - whole) / ratio, 1.0 / ratio, whole / ratio), colour);
        if (const double share = rise - whole; share > 1.0 / 64.0) {
            top.setAlphaF(float(colour.alphaF() * share));
            painter.fillRect(
                QRectF(x / ratio, (bottom - whole - 1.0) / ratio, 1.0 / ratio, 1.0 / ratio), top);
        }
    }
    painter.setRenderHint(QPainter::Antialiasing, wasAntialiased);
}

QImage canvas(QSize pixels, qreal dpr) {
    const qreal ratio = dpr > 0.0 ? dpr : 1.0;
    QImage image(std::max(1, int(std::lround(pixels.width() * ratio))),
                 std::max(1, int(std::lround(pixels.height() * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

// The figures' colour: the level's while the reading is raised.
QColor figuresColour(const IconInput& input) {
    return input.levelColour.isValid() ? input.levelColour : textColour(input.panel);
}

// One gauge in @p cell: figures above a bar or sparkline, or beside them when wide.
void drawGauge(QPainter& painter, const IconInput& input, const QRectF& cell) {
    const QColor colour = accent(input.widgetId);
    const double side = std::min(cell.width(), cell.height());
    if (input.shape == Shape::Wide && cell.width() >= cell.height() * 1.5) {
        const double pad = std::max(1.0, std::round(side / 8.0));
        const double markWidth =
            input.history != nullptr ? side : std::max(3.0, std::round(side * 0.25));
        const QRectF mark(cell.left() + pad, cell.top() + pad, markWidth, cell.height() - 2 * pad);
        if (input.history != nullptr)
            drawSparkline(painter, mark, input, colour);
        else
            drawBar(painter, mark, level(input.headline, topOf(input)), colour,
                    Direction::Vertical);
        const QRectF text(mark.right() + pad, cell.top() + pad,
                          cell.right() - mark.right() - 2 * pad, cell.height() - 2 * pad);
        drawFigures(painter, input.headline, text, figuresColour(input));
        return;
    }
    const double strip = input.history != nullptr ? std::max(4.0, std::round(side * 0.3))
                                                  : std::max(3.0, std::round(side * 0.2));
    const double gap = std::max(1.0, std::round(side / 16.0));
    const QRectF bar(cell.left(), cell.bottom() - strip, cell.width(), strip);
    if (input.history != nullptr)
        drawSparkline(painter, bar, input, colour);
    else
        drawBar(painter, bar, level(input.headline, topOf(input)), colour, Direction::Horizontal);
    const QRectF text(cell.left(), cell.top(), cell.width(), cell.height() - strip - gap);
    drawFigures(painter, input.headline, text, figuresColour(input));
}

} // namespace

QColor accent(const QString& widgetId) {
    if (widgetId == QLatin1String("cpu"))
        return QColor(0x2f, 0x80, 0xed); // blue
    if (widgetId == QLatin1String("ram"))
        return QColor(0x1f, 0x9d, 0x55); // green
    if (widgetId == QLatin1String("gpu"))
        return QColor(0xd9, 0x73, 0x0d); // orange
    if (widgetId == QLatin1String("network"))
        return QColor(0xd6, 0x40, 0x9f); // magenta
    // FNV-1a over the id: the same hue in every run, unlike qHash's seeded one.
    std::uint32_t hash = 2166136261u;
    for (const QChar c : widgetId) {
        hash ^= c.unicode();
        hash *= 16777619u;
    }
    const int hue = int(hash % 360u);
    // The darkest lightness at which the hue still reads on a dark panel.
    for (int lightness = 90; lightness <= 200; lightness += 5) {
        const QColor colour = QColor::fromHsl(hue, 190, lightness);
        if (contrast(colour, panelColour(Panel::Dark)) >= 3.0)
            return colour;
    }
    return QColor::fromHsl(hue, 190, 128);
}

QColor textColour(Panel panel) {
    return panel == Panel::Dark ? QColor(0xf8, 0xf8, 0xf8) : QColor(0x14, 0x14, 0x14);
}

QColor panelColour(Panel panel) {
    return panel == Panel::Dark ? QColor(0x2a, 0x2e, 0x32) : QColor(0xef, 0xf0, 0xf1);
}

double contrast(QColor a, QColor b) {
    const double la = luminance(a) + 0.05;
    const double lb = luminance(b) + 0.05;
    return std::max(la, lb) / std::min(la, lb);
}

QString compactText(const Reading& reading, bool brief) {
    const double value = reading.value;
    if (!std::isfinite(value))
        return kDash;
    switch (reading.unit) {
    case ReadingUnit::Ratio:
        return QString::number(std::llround(std::clamp(value, 0.0, 1.0) * 100.0));
    case ReadingUnit::Bytes:
        // A size with a top, like memory in use, reads as its share: two figures, not four.
        if (std::isfinite(reading.maximum) && reading.maximum > 0.0)
            return value < 0.0 ? kDash
                               : QString::number(std::llround(
                                     std::clamp(value / reading.maximum, 0.0, 1.0) * 100.0));
        return value < 0.0 ? kDash : stepped(value, 1024.0, kBinary, brief);
    case ReadingUnit::BytesPerSecond:
        return value < 0.0 ? kDash : stepped(value, 1024.0, kBinary, brief);
    case ReadingUnit::DegreesCelsius: {
        const long long degrees = std::llround(std::clamp(value, -99.0, 999.0));
        return QString::number(degrees) + QStringLiteral("\u00b0");
    }
    case ReadingUnit::Seconds:
        return value < 0.0 ? kDash : seconds(value);
    case ReadingUnit::RevolutionsPerMinute:
    case ReadingUnit::Watts:
    case ReadingUnit::Count:
        return value < 0.0 ? kDash : stepped(value, 1000.0, kDecimal, brief);
    }
    return kDash;
}

double level(const Reading& reading, double scaleTop) {
    const double value = reading.value;
    if (!std::isfinite(value))
        return std::nan("");
    double fill = 0.0;
    if (reading.unit == ReadingUnit::Ratio) {
        fill = value;
    } else if (std::isfinite(reading.maximum) && reading.maximum > 0.0) {
        fill = value / reading.maximum;
    } else if (std::isfinite(scaleTop) && scaleTop > 0.0) {
        fill = value / scaleTop;
    } else {
        // A gigabit per second, in bytes, fills the bar; each tenfold below takes a step.
        const double full = std::log10(1.0 + 125e6);
        fill = std::log10(1.0 + std::max(0.0, value)) / full;
    }
    return std::clamp(fill, 0.0, 1.0);
}

std::vector<double> sparkline(const IconInput& input) {
    std::vector<double> columns;
    if (input.history == nullptr)
        return columns;
    constexpr double stretch = kSparklineWindow / kSparklineColumns;
    const double top = recentTop(input);
    const double newest = std::floor(input.now / stretch);
    const double since = (newest - (kSparklineColumns - 1)) * stretch;
    columns.assign(kSparklineColumns, std::nan(""));
    const HistoryRing& ring = *input.history;
    for (std::size_t i = HistoryWindow::firstSince(ring, since); i < ring.size(); ++i) {
        const HistorySample& sample = ring[i];
        if (!std::isfinite(sample.value))
            continue;
        const auto column = static_cast<long>(std::floor(sample.time / stretch) -
                                              (newest - (kSparklineColumns - 1)));
        if (column < 0 || column >= kSparklineColumns)
            continue;
        const double share =
            std::round(std::clamp(sample.value / top, 0.0, 1.0) * kLevelSteps) / kLevelSteps;
        double& kept = columns[std::size_t(column)];
        kept = std::isnan(kept) ? share : std::max(kept, share);
    }
    return columns;
}

void prepare(IconInput& input) {
    input.prepared.reset();
    IconInput::Prepared prepared;
    prepared.top = recentTop(input);
    prepared.columns = sparkline(input);
    input.prepared = std::move(prepared);
}

QByteArray face(const std::vector<IconInput>& inputs) {
    QByteArray face;
    for (const IconInput& input : inputs) {
        face += input.widgetId.toUtf8() + '\x1f' + char('0' + int(input.panel)) +
                (input.levelColour.isValid() ? input.levelColour.name().toLatin1() : "-") +
                compactText(input.headline).toUtf8() + '\x1f' +
                compactText(input.headline, true).toUtf8() + '\x1f';
        const double fill = level(input.headline, topOf(input));
        face += QByteArray::number(std::isfinite(fill) ? std::lround(fill * kLevelSteps) : -1);
        for (const double column : input.prepared ? input.prepared->columns : sparkline(input))
            face += char(std::isfinite(column) ? std::lround(column * kLevelSteps) : 0x7f);
        face += '\x1e';
    }
    return face;
}

Panel panelOf(QStringView gtkTheme, QStringView desktop, int paletteLightness) {
    if (!gtkTheme.trimmed().isEmpty())
        return gtkTheme.contains(u"dark", Qt::CaseInsensitive) ? Panel::Dark : Panel::Light;
    if (isPlasma(desktop))
        return paletteLightness < 128 ? Panel::Dark : Panel::Light;
    return Panel::Dark;
}

bool isPlasma(QStringView desktop) {
    for (const QStringView name : desktop.tokenize(u':'))
        if (name.compare(u"KDE", Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void paint(QPainter& painter, const IconInput& input, QSize pixels) {
    drawGauge(painter, input, QRectF(QPointF(0, 0), QSizeF(pixels)));
}

QImage draw(const IconInput& input, QSize pixels, qreal dpr) {
    QImage image = canvas(pixels, dpr);
    QPainter painter(&image);
    paint(painter, input, pixels);
    return image;
}

QImage drawCombined(const std::vector<IconInput>& inputs, QSize pixels, qreal dpr) {
    QImage image = canvas(pixels, dpr);
    QPainter painter(&image);
    paintCombined(painter, inputs, pixels);
    return image;
}

void paintCombined(QPainter& painter, const std::vector<IconInput>& inputs, QSize pixels) {
    if (inputs.empty())
        return;
    const QRectF whole(QPointF(0, 0), QSizeF(pixels));
    const int count = int(inputs.size());
    const double side = std::min(whole.width(), whole.height());
    if (side < 24.0 || count > 4) {
        // A bar per gauge, side by side, filling from the bottom.
        const double gap = 1.0;
        const double width = std::floor((whole.width() - gap * (count - 1)) / count);
        const double left = std::round((whole.width() - (width * count + gap * (count - 1))) / 2);
        for (int i = 0; i < count; ++i) {
            const IconInput& input = inputs[std::size_t(i)];
            const QRectF bar(left + i * (width + gap), whole.top(), width, whole.height());
            const QColor colour =
                input.levelColour.isValid() ? input.levelColour : accent(input.widgetId);
            drawBar(painter, bar, level(input.headline, topOf(input)), colour, Direction::Vertical);
        }
        return;
    }
    // A cell per gauge, two to a row.
    const int columns = count == 1 ? 1 : 2;
    const int rows = (count + columns - 1) / columns;
    const double gap = 1.0;
    const double cellWidth = std::floor((whole.width() - gap * (columns - 1)) / columns);
    const double cellHeight = std::floor((whole.height() - gap * (rows - 1)) / rows);
    for (int i = 0; i < count; ++i) {
        IconInput input = inputs[std::size_t(i)];
        input.shape = Shape::Square;
        const QRectF cell((i % columns) * (cellWidth + gap), (i / columns) * (cellHeight + gap),
                          cellWidth, cellHeight);
        drawGauge(painter, input, cell);
    }
}

} // namespace velto::ReadingIcon
