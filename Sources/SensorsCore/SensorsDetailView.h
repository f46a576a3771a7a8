#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace velto {

class SensorsMetricsSource;
class SymbolIcon;
struct SensorsSnapshot;

/// The popover's content: a "Sensors" title, then each chip under a readable name
/// ("CPU", "NVMe drive") with its sensors: temperatures in °C with the critical value
/// beside them where the driver names one (red from it on), fans in RPM.
/// "No temperature sensors found" where nothing could be read, "Waiting for data…"
/// before the first snapshot.
class SensorsDetailView : public QWidget {
    Q_OBJECT
public:
    explicit SensorsDetailView(std::shared_ptr<SensorsMetricsSource> source,
                               QWidget* parent = nullptr);
    ~SensorsDetailView() override;

private:
    struct Row {
        QLabel* value;
        QLabel* critical;
    };

    void refresh();
    /// Builds the rows again when the set of chips and sensors differs from the shown.
    void arrange(const SensorsSnapshot& snapshot);

    std::shared_ptr<SensorsMetricsSource> m_source;
    SymbolIcon* m_titleIcon;
    QLabel* m_waiting;
    QLabel* m_noSensors;
    QWidget* m_chips;
    QVBoxLayout* m_chipRows;
    // "chip.sensor" of every row shown, in order: the rows stay while it does.
    std::vector<std::string> m_shownKeys;
    std::vector<Row> m_rows;
};

} // namespace velto
