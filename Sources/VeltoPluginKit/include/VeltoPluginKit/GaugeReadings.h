#pragma once

#include <QString>
#include <VeltoPluginKit/VeltoPluginKitExport.h>
#include <limits>
#include <vector>

namespace velto {

class Observable;

/// What a reading's value counts. The numbers are stored nowhere; only the names are
/// part of the contract.
enum class ReadingUnit {
    Ratio, ///< a share from 0 to 1
    Bytes,
    BytesPerSecond,
    DegreesCelsius,
    RevolutionsPerMinute,
    Watts,
    Seconds,
    Count,
};

/// One value a gauge reads, as a plain record the host can keep, chart and serve.
struct Reading {
    /// Stable, dotted, unique within the widget and prefixed by its id: "cpu.total",
    /// "cpu.core.3", "network.rx".
    QString key;
    /// Short text for people: "CPU", "Core 4", "Download".
    QString label;
    /// In @ref unit; NaN while the value cannot be read.
    double value = std::numeric_limits<double>::quiet_NaN();
    ReadingUnit unit = ReadingUnit::Ratio;
    /// The top of the value's scale where there is one (total memory for "ram.used"),
    /// else NaN.
    double maximum = std::numeric_limits<double>::quiet_NaN();
};

using ReadingList = std::vector<Reading>;

/**
 * Optional role of a widget that hands the host its values, beside the views. The host
 * finds it at run time with dynamic_cast on the widget, as it finds PublicIPToggleable;
 * a widget without it still shows its views. GaugeAdapter plays it for a gauge that
 * names how its snapshot becomes readings.
 *
 * @warning The order of the operations below is part of the binary contract between the
 * host and plug-ins; never reorder, insert or remove one.
 */
class VELTOPLUGINKIT_EXPORT GaugeReadings {
public:
    virtual ~GaugeReadings();

    /// The current readings, the headline (what the menu-bar item shows) first, taken
    /// from the same reading the views show. Empty until the gauge's first reading; a
    /// reading it cannot give now is NaN. Valid until the next change notice: call it
    /// again after each one.
    virtual const ReadingList& readings() const = 0;
    /// Notified just before the readings change; Observable::onChange() calls back once
    /// they have.
    virtual Observable& readingChanges() = 0;

protected:
    GaugeReadings() = default;
    GaugeReadings(const GaugeReadings&) = delete;
    GaugeReadings& operator=(const GaugeReadings&) = delete;
};

} // namespace velto
