/*
 * Builds the sensors popover as a column of title, waiting label, no-sensors label and a chip
 * group, then keeps it in step with the source. Each change of the source calls refresh, which
 * picks one of three states from the latest snapshot; in the chips state arrange rebuilds the
 * per-sensor rows only when the chip and sensor keys changed, and refresh then writes values into
 * the rows by position. m_rows and m_shownKeys must follow the snapshot's chip-then-sensor order
 * for that match by position to hold.
 */
#include "SensorsCore/SensorsDetailView.h"

#include "SensorsCore/HwmonRules.h"
#include "SensorsCore/SensorsGaugeFormat.h"
#include "SensorsCore/SensorsMetricsSource.h"

#include <GaugeKit/DetailViewParts.h>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

namespace velto {
namespace {

using namespace DetailViewParts;

// Sizes in logical pixels.
constexpr int kSensorSpacing = 4;
constexpr int kChipSpacing = 10;

// Builds keys such as "coretemp.package_id_0" in snapshot order; this list is what arrange
// compares.
std::vector<std::string> keysOf(const SensorsSnapshot& snapshot) {
    std::vector<std::string> keys;
    for (const SensorChip& chip : snapshot.chips) {
        for (const Sensor& sensor : chip.sensors) {
            keys.push_back(chip.key + '.' + sensor.key);
        }
    }
    return keys;
}

} // namespace

SensorsDetailView::SensorsDetailView(std::shared_ptr<SensorsMetricsSource> source, QWidget* parent)
    : QWidget(parent), m_source(std::move(source)),
      m_titleIcon(new SymbolIcon(QStringLiteral("thermometer"), kTitleIconPixels)),
      m_waiting(waitingLabel()), m_noSensors(new QLabel(SensorsGaugeFormat::noSensorsText())),
      m_chips(nullptr), m_chipRows(nullptr) {
    QVBoxLayout* layout = column(this, kRowSpacing);
    layout->addWidget(titleRow(m_titleIcon, QStringLiteral("Sensors"), kTitleSpacing, font()));
    const QFont body = sized(font(), kBodyPixels, QFont::Normal);
    m_waiting->setFont(body);
    layout->addWidget(m_waiting);
    m_noSensors->setObjectName(QStringLiteral("noSensors"));
    m_noSensors->setFont(body);
    layout->addWidget(m_noSensors);
    const RowGroup chips = rowGroup(QStringLiteral("chips"), kChipSpacing);
    m_chips = chips.widget;
    m_chipRows = chips.layout;
    layout->addWidget(m_chips);

    // The first refresh runs here so the view shows the right state before any change arrives.
    redrawOnChange(this, m_source.get(), [this] { refresh(); });
    refresh();
}

SensorsDetailView::~SensorsDetailView() = default;

void SensorsDetailView::arrange(const SensorsSnapshot& snapshot) {
    std::vector<std::string> keys = keysOf(snapshot);
    // The same keys give the same rows in the same order, so the existing labels are kept and only
    // their texts and colours change below.
    if (keys == m_shownKeys && !m_rows.empty() == !keys.empty()) {
        return;
    }
    // Deleting each chip group widget deletes its rows and labels too, so m_rows is cleared next
    // to drop the pointers into them.
    while (QLayoutItem* item = m_chipRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_rows.clear();
    const QFont heading = sized(font(), kSmallPixels, QFont::DemiBold);
    const QFont small = sized(font(), kSmallPixels, QFont::Normal);
    for (const SensorChip& chip : snapshot.chips) {
        const RowGroup group = rowGroup(QStringLiteral("chip"), kSensorSpacing);
        auto* title = new QLabel(QString::fromStdString(HwmonRules::chipTitle(chip)));
        title->setObjectName(QStringLiteral("chipTitle"));
        title->setFont(heading);
        group.layout->addWidget(title);
        for (const Sensor& sensor : chip.sensors) {
            auto* row = new QWidget;
            row->setObjectName(QString::fromStdString(chip.key + '.' + sensor.key));
            row->setFont(small);
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            auto* caption = new QLabel(QString::fromStdString(HwmonRules::sensorTitle(sensor)));
            caption->setObjectName(QStringLiteral("caption"));
            auto* critical = new QLabel;
            critical->setObjectName(QStringLiteral("critical"));
            auto* value = new QLabel;
            value->setObjectName(QStringLiteral("value"));
            value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            rowLayout->addWidget(caption, 0, Qt::AlignVCenter);
            rowLayout->addStretch();
            rowLayout->addWidget(critical, 0, Qt::AlignVCenter);
            rowLayout->addWidget(value, 0, Qt::AlignVCenter);
            group.layout->addWidget(row);
            // Pushed in the same nested order refresh walks, so row i belongs to the i-th sensor
            // of the snapshot.
            m_rows.push_back({value, critical});
        }
        m_chipRows->addWidget(group.widget);
    }
    m_shownKeys = std::move(keys);
}

void SensorsDetailView::refresh() {
    const QColor primary = palette().color(QPalette::WindowText);
    m_titleIcon->refresh(primary, devicePixelRatioF());

    const SensorsSnapshot* snapshot =
        m_source && m_source->latest() ? &*m_source->latest() : nullptr;
    // Three states: no snapshot shows the waiting label, a snapshot with no chips shows the
    // no-sensors text, anything else shows the chip rows.
    showWaiting(m_waiting, snapshot == nullptr, *this);
    const bool none = snapshot && snapshot->chips.empty();
    m_noSensors->setVisible(none);
    setTextColor(m_noSensors, palette().color(QPalette::PlaceholderText));
    m_chips->setVisible(snapshot && !none);
    if (!snapshot || none) {
        return;
    }
    // arrange runs before the loop so m_rows has exactly one entry per sensor of this snapshot.
    arrange(*snapshot);
    const QColor placeholder = palette().color(QPalette::PlaceholderText);
    std::size_t i = 0;
    for (const SensorChip& chip : snapshot->chips) {
        for (const Sensor& sensor : chip.sensors) {
            const Row& row = m_rows[i++];
            const bool fan = sensor.kind == SensorKind::Fan;
            row.value->setText(fan ? SensorsGaugeFormat::rpm(sensor.value)
                                   : SensorsGaugeFormat::celsius(sensor.value));
            // Fans never show a critical value, and a NaN critical means the driver named none.
            const bool hasCritical = !fan && !std::isnan(sensor.critical);
            row.critical->setVisible(hasCritical);
            if (hasCritical) {
                row.critical->setText(SensorsGaugeFormat::critical(sensor.critical));
                setTextColor(row.critical, placeholder);
            }
            // The value takes the critical colour from the critical figure on: 100 °C against crit
            // 100 °C is already coloured.
            setTextColor(row.value, hasCritical && sensor.value >= sensor.critical
                                        ? LoadFormat::loadColor(LoadLevel::Critical, primary)
                                        : primary);
        }
    }
}

} // namespace velto
