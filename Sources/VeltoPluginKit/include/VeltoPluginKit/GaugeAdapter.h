#pragma once

#include <QString>
#include <QWidget>
#include <VeltoPluginKit/GaugeReadings.h>
#include <VeltoPluginKit/GaugeText.h>
#include <VeltoPluginKit/PluginEntry.h>
#include <VeltoPluginKit/ReadingListWriter.h>
#include <VeltoPluginKit/SampledMetricsSource.h>
#include <VeltoPluginKit/VeltoWidget.h>
#include <cstdint>
#include <memory>
#include <type_traits>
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
 *
 * A gauge that also hands the host its values names, as a sixth argument, the function
 * that writes its readings from a snapshot, the headline first; its widget then plays
 * GaugeReadings. The source must then be a SampledMetricsSource.
 *
 * @code
 * void writeDiskReadings(velto::ReadingListWriter& out, const DiskSnapshot& disk) {
 *     out.add("disk.used", QStringLiteral("Disk"), disk.usedBytes, velto::ReadingUnit::Bytes,
 *             disk.totalBytes);
 * }
 * using DiskGaugeAdapter = velto::GaugeAdapter<"disk", "Disk", DiskMetricsSource,
 *     DiskMenuBarView, DiskDetailView, &writeDiskReadings>;
 * @endcode
 */

namespace velto {

/// The GaugeReadings of a gauge adapter over @p Source: what @p Write makes of the
/// source's latest() snapshot. The list is written again only after a new snapshot was
/// published, on the first readings() call that follows; it is empty until the first
/// snapshot. Change notices are the source's own.
template <typename Source, auto Write> class SourceReadings : public GaugeReadings {
    static_assert(std::is_base_of_v<SampledSource, Source>,
                  "a gauge with readings takes them from a SampledMetricsSource's latest()");

public:
    const ReadingList& readings() const override {
        if (m_writtenAt != m_source->publications()) {
            ReadingListWriter out(m_readings);
            if (const auto& latest = m_source->latest()) {
                Write(out, *latest);
            }
            out.finish();
            m_writtenAt = m_source->publications();
        }
        return m_readings;
    }
    Observable& readingChanges() override { return *m_source; }

protected:
    explicit SourceReadings(Source* source) : m_source(source) {}

private:
    Source* m_source;
    mutable ReadingList m_readings;
    // Publications the list was written at; a source that never published has no readings.
    mutable std::uint64_t m_writtenAt = 0;
};

/// What a gauge without readings adds to its adapter: nothing, so that the host finds
/// no GaugeReadings on it and shows its views as it always did.
class NoGaugeReadings {
protected:
    explicit NoGaugeReadings(const void*) {}
};

template <typename Source, auto Write>
using GaugeReadingsOf = std::conditional_t<std::is_null_pointer_v<decltype(Write)>, NoGaugeReadings,
                                           SourceReadings<Source, Write>>;

/// A gauge as the host sees it; every call is passed on to its one source. Releasing
/// the adapter releases the source, whose timers stop with it. With @p WriteReadings,
/// a function (ReadingListWriter&, const Snapshot&), it also plays GaugeReadings.
template <GaugeText Id, GaugeText DisplayName, typename SourceType, typename MenuBarView,
          typename DetailView, auto WriteReadings = nullptr>
class GaugeAdapter : public VeltoWidget, public GaugeReadingsOf<SourceType, WriteReadings> {
public:
    using Source = SourceType;

    GaugeAdapter() : GaugeAdapter(std::make_shared<Source>()) {}
    /// A widget over @p source, which tests point at made-up readings.
    explicit GaugeAdapter(std::shared_ptr<Source> source)
        : GaugeReadingsOf<SourceType, WriteReadings>(source.get()), m_source(std::move(source)) {}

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
