#include "BatteryCore/BatteryReadingList.h"

#include <VeltoPluginKit/ReadingListWriter.h>

namespace velto::BatteryReadingList {
namespace {

/// 1 while @p state runs the battery down, 0 while it does not, NaN when not known.
double discharging(BatteryState state) {
    switch (state) {
    case BatteryState::Discharging:
        return 1.0;
    case BatteryState::Unknown:
        return Battery::kNone;
    case BatteryState::Charging:
    case BatteryState::NotCharging:
    case BatteryState::Full:
    case BatteryState::Empty:
        break;
    }
    return 0.0;
}

/// The readings of @p battery, keyed "battery.<name>.<what>", or "battery.<what>" for
/// all batteries as one (an empty @p name). @p title heads the labels.
void add(ReadingListWriter& out, const Battery& battery, const std::string& name,
         const QString& title, bool withHealth) {
    const QLatin1StringView middle(name.data(), qsizetype(name.size()));
    const char* head = name.empty() ? "battery" : "battery.";
    const auto key = [&](const char* tail) { return ReadingKey::named(head, middle, tail); };
    const auto label = [&](const char* what) {
        return [&title, what] {
            return what[0] ? title + QLatin1Char(' ') + QLatin1String(what) : title;
        };
    };
    out.add(key(".charge"), label(""), battery.charge, ReadingUnit::Ratio, 1.0);
    out.add(key(".timeToEmpty"), label("time to empty"), battery.timeToEmpty, ReadingUnit::Seconds);
    out.add(key(".timeToFull"), label("time to full"), battery.timeToFull, ReadingUnit::Seconds);
    out.add(key(".power"), label("power"), battery.power, ReadingUnit::Watts);
    // Whether it runs down, apart from its time left: a battery whose firmware gives no
    // rate discharges without a time to empty, and the low-battery alert must still hear.
    out.add(key(".discharging"), label("discharging"), discharging(battery.state),
            ReadingUnit::Count);
    if (withHealth) {
        out.add(key(".health"), label("health"), battery.health(), ReadingUnit::Ratio, 1.0);
    }
}

} // namespace

void write(ReadingListWriter& out, const BatterySnapshot& snapshot) {
    const QString battery = QStringLiteral("Battery");
    if (snapshot.batteries.size() == 1) {
        add(out, snapshot.batteries.front(), snapshot.batteries.front().name, battery, true);
        return;
    }
    if (snapshot.batteries.empty()) {
        return;
    }
    add(out, snapshot.combined, {}, battery, false);
    for (const Battery& one : snapshot.batteries) {
        add(out, one, one.name, QString::fromStdString(one.name), true);
    }
}

} // namespace velto::BatteryReadingList
