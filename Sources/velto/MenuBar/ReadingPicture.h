#pragma once

#include "Readings/LevelLook.h"
#include "Readings/ReadingIcon.h"

#include <StatusBar/StatusItemPicture.h>
#include <VeltoPluginKit/VeltoWidget.h>
#include <memory>
#include <vector>

namespace velto {

class ReadingLevels;
class ReadingRecorder;

/**
 * A status item's picture in the tray drawn from readings: one widget's headline with the
 * sparkline of its recent past, or, for the combined item, every widget's headline side
 * by side (squares only; the label carries the rest). The values are read when the tray
 * asks, from the recorder and through the plug-in guard, so a picture made once serves
 * every change notice after it. A widget that failed or has no reading yet shows a dash.
 * A headline at warning or critical shows in that level's colour.
 */
class ReadingPicture final : public platform::StatusItemPicture {
public:
    struct Gauge {
        QString id;
        std::weak_ptr<VeltoWidget> widget;
    };

    /// @p recorder, and @p levels where given, must outlive the picture; @p colours are
    /// the levels' on @p panel.
    ReadingPicture(const ReadingRecorder& recorder, std::vector<Gauge> gauges,
                   ReadingIcon::Panel panel, const ReadingLevels* levels = nullptr,
                   LevelLook::Colours colours = {});

    QByteArray face() const override;
    QImage icon(QSize pixels) const override;
    bool paint(QPainter& painter, QSize pixels) const override;
    QString label() const override;
    QString description() const override;

    const std::vector<Gauge>& gauges() const { return m_gauges; }

    /// The side of the largest icon laid out as such; larger images are one gauge's icon
    /// of this side, or several gauges' of kCombinedLaidOut, at more pixels.
    static constexpr int kLargestLaidOut = 32;
    static constexpr int kCombinedLaidOut = 22;

private:
    std::vector<ReadingIcon::IconInput> inputs() const;
    /// The inputs the last face() was made of, else @p fresh filled with those of now.
    const std::vector<ReadingIcon::IconInput>&
    shown(std::vector<ReadingIcon::IconInput>& fresh) const;
    /// How many of an image's pixels make one of the layout's at @p pixels.
    static qreal scaleOf(QSize pixels, std::size_t gauges);
    static bool paintOf(QPainter& painter, QSize pixels,
                        const std::vector<ReadingIcon::IconInput>& all);

    const ReadingRecorder& m_recorder;
    /// The inputs the last face() was made of, which icon() draws.
    mutable std::vector<ReadingIcon::IconInput> m_shown;
    std::vector<Gauge> m_gauges;
    ReadingIcon::Panel m_panel;
    const ReadingLevels* m_levels;
    LevelLook::Colours m_colours;
};

/// The gear item's picture: the gear in the panel's text colour, squares only.
class GearPicture final : public platform::StatusItemPicture {
public:
    explicit GearPicture(ReadingIcon::Panel panel);

    QByteArray face() const override;
    QImage icon(QSize pixels) const override;
    QString label() const override;
    QString description() const override;

private:
    ReadingIcon::Panel m_panel;
};

} // namespace velto
