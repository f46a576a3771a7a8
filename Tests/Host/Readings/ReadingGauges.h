#pragma once

// Stand-ins for plug-in widgets that hand the host their readings, as a gauge
// built with the kit does: labels for views, readings the test sets and
// announces, and switches that make readings() or readingChanges() throw.

#include <QLabel>
#include <VeltoPluginKit/GaugeReadings.h>
#include <VeltoPluginKit/Observable.h>
#include <VeltoPluginKit/VeltoWidget.h>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace velto::test {

/// A change notice the test sends.
class ReadingNotice final : public Observable {
public:
    using Observable::notifyWillChange;
};

inline Reading reading(const char* key, const char* label, double value,
                       ReadingUnit unit = ReadingUnit::Ratio, double maximum = std::nan("")) {
    return Reading{QString::fromUtf8(key), QString::fromUtf8(label), value, unit, maximum};
}

class ReadingGauge final : public VeltoWidget, public GaugeReadings {
public:
    ReadingGauge(QString id, ReadingList readings)
        : m_id(std::move(id)), m_readings(std::move(readings)) {}

    QString id() const override { return m_id; }
    QString displayName() const override { return m_id.toUpper(); }
    void start(double) override { ++starts; }
    void stop() override {}
    std::unique_ptr<QWidget> menuBarView() override { return std::make_unique<QLabel>(m_id); }
    std::unique_ptr<QWidget> detailView() override {
        auto view = std::make_unique<QLabel>(displayName() + QStringLiteral(" detail"));
        view->setMinimumSize(220, 90);
        view->setAlignment(Qt::AlignCenter);
        return view;
    }

    const ReadingList& readings() const override {
        if (throwing)
            throw std::runtime_error("no readings today");
        return m_readings;
    }
    Observable& readingChanges() override {
        if (throwingNotice)
            throw 7;
        return notice;
    }

    /// Announces and stores @p value as the reading at @p index, as a gauge's tick does.
    void set(double value, std::size_t index = 0) {
        notice.notifyWillChange();
        m_readings.at(index).value = value;
    }

    /// Announces and stores @p readings in place of all, as a gauge whose sensors changed.
    void replace(ReadingList readings) {
        notice.notifyWillChange();
        m_readings = std::move(readings);
    }

    ReadingNotice notice;
    bool throwing = false;
    bool throwingNotice = false;
    int starts = 0;

private:
    QString m_id;
    ReadingList m_readings;
};

inline std::shared_ptr<ReadingGauge> readingGauge(const char* id, ReadingList readings) {
    return std::make_shared<ReadingGauge>(QString::fromUtf8(id), std::move(readings));
}

} // namespace velto::test
