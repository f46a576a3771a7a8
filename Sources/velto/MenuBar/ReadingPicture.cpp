/*
 * Builds the tray pictures that show widget readings. ReadingPicture turns each gauge into an icon
 * input holding the recorder's headline, its history ring and, where levels are given, a level
 * colour. face() keeps those inputs so that a later icon() or paint() draws exactly what the face
 * described. Without an earlier face() they draw inputs taken at that moment instead. paintOf
 * scales a smaller layout up to large images and draws either one gauge alone or several combined.
 * GearPicture draws the settings gear in the panel's text colour.
 */
#include "MenuBar/ReadingPicture.h"

#include "Plugins/WidgetReadings.h"
#include "Readings/ReadingLevels.h"
#include "Readings/ReadingRecorder.h"
#include "Readings/ReadingTexts.h"

#include <QFont>
#include <QPainter>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace velto {

namespace {

// Returned when a widget is gone or reports no readings, so readingsOf can always hand back a
// reference.
const ReadingList kNoReadings;

const ReadingList& readingsOf(const ReadingPicture::Gauge& gauge) {
    // The widget is held weakly, so the lock fails once it has been destroyed and the gauge reads
    // as having no readings.
    const auto widget = gauge.widget.lock();
    const ReadingList* readings = widget ? WidgetReadings::of(*widget) : nullptr;
    return readings ? *readings : kNoReadings;
}

} // namespace

ReadingPicture::ReadingPicture(const ReadingRecorder& recorder, std::vector<Gauge> gauges,
                               ReadingIcon::Panel panel, const ReadingLevels* levels,
                               LevelLook::Colours colours)
    : m_recorder(recorder), m_gauges(std::move(gauges)), m_panel(panel), m_levels(levels),
      m_colours(std::move(colours)) {}

std::vector<ReadingIcon::IconInput> ReadingPicture::inputs() const {
    std::vector<ReadingIcon::IconInput> inputs;
    inputs.reserve(m_gauges.size());
    // One time for every gauge, so that all sparklines in a combined icon end at the same moment.
    const double now = m_recorder.now();
    for (const Gauge& gauge : m_gauges) {
        ReadingIcon::IconInput input;
        input.widgetId = gauge.id;
        input.panel = m_panel;
        input.now = now;
        // A gauge without a headline still gets an input, with headline, history and colour left
        // at their defaults, so every gauge keeps its place.
        if (const Reading* headline = m_recorder.headline(gauge.id)) {
            input.headline = *headline;
            input.history = m_recorder.history().ring(headline->key);
            if (m_levels)
                input.levelColour = LevelLook::colour(m_colours, m_levels->level(headline->key));
        }
        ReadingIcon::prepare(input);
        inputs.push_back(std::move(input));
    }
    return inputs;
}

QByteArray ReadingPicture::face() const {
    // m_shown is mutable, so this const call can keep the inputs for the next icon() or paint().
    m_shown = inputs();
    return ReadingIcon::face(m_shown);
}

const std::vector<ReadingIcon::IconInput>&
ReadingPicture::shown(std::vector<ReadingIcon::IconInput>& fresh) const {
    // What the face told of, or what there is now for a caller that did not ask for it.
    if (!m_shown.empty())
        return m_shown;
    // The result refers to the caller's vector here, so the caller must keep fresh alive while it
    // uses that result.
    fresh = inputs();
    return fresh;
}

QImage ReadingPicture::icon(QSize pixels) const {
    std::vector<ReadingIcon::IconInput> fresh;
    const std::vector<ReadingIcon::IconInput>& all = shown(fresh);
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    if (!paintOf(painter, pixels, all))
        return QImage();
    painter.end();
    // The ratio equals the layout scale. For example, one gauge at 64 pixels gives 64 / 32 = 2, so
    // the image reads as a 32-point icon.
    image.setDevicePixelRatio(scaleOf(pixels, all.size()));
    return image;
}

bool ReadingPicture::paint(QPainter& painter, QSize pixels) const {
    std::vector<ReadingIcon::IconInput> fresh;
    return paintOf(painter, pixels, shown(fresh));
}

qreal ReadingPicture::scaleOf(QSize pixels, std::size_t gauges) {
    // Past the largest icon height, an icon is laid out for a size a host shows and drawn
    // at more pixels, for a host that scales it down or a screen of more pixels to the
    // point. Several gauges there are bars side by side, which still read at that size
    // where their figures would not.
    const int laidOutSide = gauges > 1 ? kCombinedLaidOut : kLargestLaidOut;
    // For example, a 44-pixel image with three gauges gives 44 / 22 = 2, one gauge at 44 gives
    // 1.375, and 22 pixels gives 1.0.
    return pixels.height() > kLargestLaidOut ? double(pixels.height()) / laidOutSide : 1.0;
}

bool ReadingPicture::paintOf(QPainter& painter, QSize pixels,
                             const std::vector<ReadingIcon::IconInput>& all) {
    // No gauges means nothing is drawn, and icon() then returns a null image.
    if (all.empty())
        return false;
    // Several gauges side by side need the whole square; hosts that show a wide image
    // have room for the label.
    if (all.size() > 1 && pixels.width() != pixels.height())
        return false;
    const qreal scale = scaleOf(pixels, all.size());
    // For example, 64 by 64 pixels at scale 2 is laid out as 32 by 32.
    const QSize laidOut(int(std::lround(pixels.width() / scale)),
                        int(std::lround(pixels.height() / scale)));
    painter.save();
    painter.scale(scale, scale);
    if (all.size() == 1) {
        ReadingIcon::IconInput one = all.front();
        // The shape comes from the requested image, so a copied input is used and the kept inputs
        // stay untouched.
        one.shape = pixels.width() > pixels.height() ? ReadingIcon::Shape::Wide
                                                     : ReadingIcon::Shape::Square;
        ReadingIcon::paint(painter, one, laidOut);
    } else {
        ReadingIcon::paintCombined(painter, all, laidOut);
    }
    painter.restore();
    return true;
}

QString ReadingPicture::label() const {
    QStringList labels;
    for (const Gauge& gauge : m_gauges)
        labels.append(ReadingTexts::label(readingsOf(gauge)));
    // Each gauge's label is joined with two spaces, in gauge order.
    return labels.join(QStringLiteral("  "));
}

QString ReadingPicture::description() const {
    // A single gauge describes all of its readings. With several gauges, only each gauge's first
    // reading is described, and gauges with no readings are skipped.
    if (m_gauges.size() == 1)
        return ReadingTexts::description(readingsOf(m_gauges.front()));
    QStringList lines;
    for (const Gauge& gauge : m_gauges) {
        const ReadingList& readings = readingsOf(gauge);
        if (!readings.empty())
            lines.append(ReadingTexts::description({readings.front()}));
    }
    return lines.join(QLatin1Char('\n'));
}

GearPicture::GearPicture(ReadingIcon::Panel panel) : m_panel(panel) {}

QByteArray GearPicture::face() const {
    // The panel's number goes into the face, so a switch of panel gives a different face.
    return QByteArray("gear") + char('0' + int(m_panel));
}

QImage GearPicture::icon(QSize pixels) const {
    // Only square images are drawn; any other size gets a null image.
    if (pixels.width() != pixels.height())
        return QImage();
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
    // The glyph is 80% of the height and never under 6 pixels. For example, 22 pixels gives a size
    // of 17.
    font.setPixelSize(std::max(6, int(pixels.height() * 0.8)));
    painter.setFont(font);
    painter.setPen(ReadingIcon::textColour(m_panel));
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("\u2699"));
    return image;
}

QString GearPicture::label() const {
    return QString();
}

QString GearPicture::description() const {
    return QStringLiteral("Settings");
}

} // namespace velto
