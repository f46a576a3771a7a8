#include "MenuBar/ReadingPicture.h"

#include "Plugins/WidgetReadings.h"
#include "Readings/ReadingRecorder.h"
#include "Readings/ReadingTexts.h"

#include <QFont>
#include <QPainter>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace velto {

namespace {

const ReadingList kNoReadings;

const ReadingList& readingsOf(const ReadingPicture::Gauge& gauge) {
    const auto widget = gauge.widget.lock();
    const ReadingList* readings = widget ? WidgetReadings::of(*widget) : nullptr;
    return readings ? *readings : kNoReadings;
}

} // namespace

ReadingPicture::ReadingPicture(const ReadingRecorder& recorder, std::vector<Gauge> gauges,
                               ReadingIcon::Panel panel)
    : m_recorder(recorder), m_gauges(std::move(gauges)), m_panel(panel) {}

std::vector<ReadingIcon::IconInput> ReadingPicture::inputs() const {
    std::vector<ReadingIcon::IconInput> inputs;
    inputs.reserve(m_gauges.size());
    const double now = m_recorder.now();
    for (const Gauge& gauge : m_gauges) {
        ReadingIcon::IconInput input;
        input.widgetId = gauge.id;
        input.panel = m_panel;
        input.now = now;
        if (const Reading* headline = m_recorder.headline(gauge.id)) {
            input.headline = *headline;
            input.history = m_recorder.history().ring(headline->key);
        }
        inputs.push_back(std::move(input));
    }
    return inputs;
}

QByteArray ReadingPicture::face() const {
    return ReadingIcon::face(inputs());
}

QImage ReadingPicture::icon(QSize pixels) const {
    const std::vector<ReadingIcon::IconInput> all = inputs();
    // Hosts that take the largest image (Xfce) scale it to their icon size, 16 to 32
    // pixels: past that size, the largest icon's layout is drawn at more pixels.
    const qreal scale = std::max(1.0, double(pixels.height()) / kLargestLaidOut);
    const QSize laidOut(int(std::lround(pixels.width() / scale)),
                        int(std::lround(pixels.height() / scale)));
    if (all.size() == 1) {
        ReadingIcon::IconInput one = all.front();
        one.shape = pixels.width() > pixels.height() ? ReadingIcon::Shape::Wide
                                                     : ReadingIcon::Shape::Square;
        return ReadingIcon::draw(one, laidOut, scale);
    }
    // Several gauges side by side need the whole square; hosts that show a wide image
    // have room for the label.
    if (all.empty() || pixels.width() != pixels.height())
        return QImage();
    return ReadingIcon::drawCombined(all, laidOut, scale);
}

QString ReadingPicture::label() const {
    QStringList labels;
    for (const Gauge& gauge : m_gauges)
        labels.append(ReadingTexts::label(readingsOf(gauge)));
    return labels.join(QStringLiteral("  "));
}

QString ReadingPicture::description() const {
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
    return QByteArray("gear") + char('0' + int(m_panel));
}

QImage GearPicture::icon(QSize pixels) const {
    if (pixels.width() != pixels.height())
        return QImage();
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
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
