#pragma once

#include <QString>
#include <QWidget>
#include <VeltoPluginKit/GaugeText.h>
#include <VeltoPluginKit/PluginEntry.h>
#include <VeltoPluginKit/VeltoWidget.h>
#include <memory>
#include <utility>

/**
 * @file
 * The widget and principal class of a plug-in whose widgets are gauges: one metrics
 * source per widget, and views bound to it. The source has start(double) and stop();
 * each view is constructed from a std::shared_ptr to it.
 *
 * @code
 * using DiskGaugeAdapter =
 *     velto::GaugeAdapter<"disk", "Disk", DiskMetricsSource, DiskMenuBarView, DiskDetailView>;
 * using DiskPluginMain = velto::GaugePluginEntry<DiskGaugeAdapter>;
 * VELTO_PLUGIN_CLASSES(VELTO_PLUGIN_CLASS(DiskPluginMain), VELTO_PLUGIN_CLASS(DiskGaugeAdapter))
 * @endcode
 */

namespace velto {

/// A gauge as the host sees it; every call is passed on to its one source. Releasing
/// the adapter releases the source, whose timers stop with it.
template <GaugeText Id, GaugeText DisplayName, typename SourceType, typename MenuBarView,
          typename DetailView>
class GaugeAdapter : public VeltoWidget {
public:
    using Source = SourceType;

    GaugeAdapter() : GaugeAdapter(std::make_shared<Source>()) {}
    /// A widget over @p source, which tests point at made-up readings.
    explicit GaugeAdapter(std::shared_ptr<Source> source) : m_source(std::move(source)) {}

    QString id() const override { return QString::fromUtf8(Id.value); }
    QString displayName() const override { return QString::fromUtf8(DisplayName.value); }
    void start(double interval) override { m_source->start(interval); }
    void stop() override { m_source->stop(); }
    std::unique_ptr<QWidget> menuBarView() override {
        return std::make_unique<MenuBarView>(m_source);
    }
    std::unique_ptr<QWidget> detailView() override {
        return std::make_unique<DetailView>(m_source);
    }

    const std::shared_ptr<Source>& source() const { return m_source; }

private:
    std::shared_ptr<Source> m_source;
};

/// A principal class that makes one new widget of each of @p Widgets on every call.
template <typename... Widgets> class GaugePluginEntry : public PluginEntry {
public:
    WidgetList makeWidgets() const override { return {std::make_shared<Widgets>()...}; }
};

} // namespace velto
