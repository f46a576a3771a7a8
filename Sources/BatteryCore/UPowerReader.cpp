/*
 * Asks the UPower service over D-Bus with blocking calls and keeps the list of battery object
 * paths between reads. read() lists the devices when the list has been forgotten, then
 * readListed() calls GetAll on each battery path and, with two or more batteries, on the display
 * device. A failed device read forgets the list, and read() tries once more. ask() records
 * timeouts in m_timedOut; read() then skips kQuietReadsAfterTimeout reads without calling the
 * service. The service watcher and the DeviceAdded and DeviceRemoved signals only forget the list,
 * so the next read lists again.
 */
#include "BatteryCore/UPowerReader.h"

#include "BatteryCore/PowerSupplyRules.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QVariantMap>
#include <algorithm>
#include <cmath>

namespace velto {
namespace {

const QString kService = QStringLiteral("org.freedesktop.UPower");
const QString kPath = QStringLiteral("/org/freedesktop/UPower");
const QString kInterface = QStringLiteral("org.freedesktop.UPower");
const QString kDeviceInterface = QStringLiteral("org.freedesktop.UPower.Device");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// A property that is missing or cannot convert to T gives the fallback, so an unknown figure stays
// NaN rather than 0.
template <typename T> T value(const QVariantMap& properties, const char* name, T fallback) {
    const QVariant found = properties.value(QLatin1String(name));
    return found.isValid() && found.canConvert<T>() ? found.value<T>() : fallback;
}

UPowerRules::Device deviceFrom(const QString& path, const QVariantMap& properties) {
    UPowerRules::Device device;
    device.path = path.toStdString();
    device.nativePath = value<QString>(properties, "NativePath", {}).toStdString();
    device.model = value<QString>(properties, "Model", {}).toStdString();
    device.type = value<uint>(properties, "Type", 0);
    device.powerSupply = value<bool>(properties, "PowerSupply", false);
    device.isPresent = value<bool>(properties, "IsPresent", false);
    device.state = value<uint>(properties, "State", 0);
    device.percentage = value<double>(properties, "Percentage", Battery::kNone);
    device.energy = value<double>(properties, "Energy", Battery::kNone);
    device.energyFull = value<double>(properties, "EnergyFull", Battery::kNone);
    device.energyFullDesign = value<double>(properties, "EnergyFullDesign", Battery::kNone);
    device.energyRate = value<double>(properties, "EnergyRate", Battery::kNone);
    device.timeToEmpty = value<qlonglong>(properties, "TimeToEmpty", 0);
    device.timeToFull = value<qlonglong>(properties, "TimeToFull", 0);
    return device;
}

} // namespace

// The watcher is created before the connection check, so m_watcher is never null. On a
// disconnected bus m_available stays false and read() always returns absent.
UPowerReader::UPowerReader(QDBusConnection bus, int timeoutMs, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_timeoutMs(timeoutMs),
      m_watcher(new QDBusServiceWatcher(kService, m_bus, QDBusServiceWatcher::WatchForOwnerChange,
                                        this)) {
    if (!m_bus.isConnected()) {
        return;
    }
    QDBusConnectionInterface* daemon = m_bus.interface();
    // A service the bus can start counts as available even when it is not running yet.
    m_available = daemon->isServiceRegistered(kService).value() ||
                  daemon->activatableServiceNames().value().contains(kService);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                // An empty new owner means the service left the bus. In either case the kept paths
                // belong to the old owner, so they are dropped.
                m_available = !newOwner.isEmpty();
                forgetDevices();
            });
    // A device that comes or goes: list them again on the next read.
    for (const char* signal : {"DeviceAdded", "DeviceRemoved"}) {
        // QDBusConnection::connect takes the receiving slot by name, hence the SLOT macro.
        m_bus.connect(kService, kPath, kInterface, QLatin1String(signal), this,
                      SLOT(forgetDevicesSlot()));
    }
}

UPowerReader::~UPowerReader() = default;

void UPowerReader::forgetDevices() {
    m_listed = false;
    m_batteryPaths.clear();
}

QDBusMessage UPowerReader::ask(const QDBusMessage& call) {
    // Only NoReply and Timeout set m_timedOut; other errors come back as error replies. The flag
    // stays set until read() handles it.
    QDBusMessage reply = m_bus.call(call, QDBus::Block, m_timeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage &&
        (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
         reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.Timeout"))) {
        m_timedOut = true;
    }
    return reply;
}

bool UPowerReader::list() {
    // Forgets first, so a failed list leaves m_listed false and the next read lists again.
    forgetDevices();
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                       QStringLiteral("EnumerateDevices"));
    const QDBusMessage reply = ask(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return false;
    }
    const auto paths = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().constFirst());
    for (const QDBusObjectPath& path : paths) {
        // A device whose GetAll fails is skipped here rather than failing the whole list.
        if (const std::optional<UPowerRules::Device> found = device(path.path());
            found && UPowerRules::isSystemBattery(*found)) {
            m_batteryPaths << path.path();
        }
    }
    const QDBusMessage display = ask(QDBusMessage::createMethodCall(
        kService, kPath, kInterface, QStringLiteral("GetDisplayDevice")));
    m_displayPath = display.type() == QDBusMessage::ReplyMessage && !display.arguments().isEmpty()
                        ? qdbus_cast<QDBusObjectPath>(display.arguments().constFirst()).path()
                        : QString();
    // A timeout in any call during listing, the display device's included, fails the list even
    // though paths were gathered.
    if (m_timedOut) {
        return false;
    }
    m_listed = true;
    return true;
}

std::optional<UPowerRules::Device> UPowerReader::device(const QString& path) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, path, kProperties, QStringLiteral("GetAll"));
    // The argument names the interface whose properties GetAll returns.
    call << kDeviceInterface;
    const QDBusMessage reply = ask(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    return deviceFrom(path, qdbus_cast<QVariantMap>(reply.arguments().constFirst()));
}

std::optional<BatterySnapshot> UPowerReader::read() {
    if (!m_available) {
        return std::nullopt;
    }
    if (m_quietReads > 0) {
        --m_quietReads; // it did not answer in time a moment ago: leave it be a while
        return std::nullopt;
    }
    // A battery that went between the list and now fails its read: list them again at once.
    for (int attempt = 0; attempt < 2 && !m_timedOut; ++attempt) {
        if (!m_listed && !list()) {
            break;
        }
        if (std::optional<BatterySnapshot> snapshot = readListed()) {
            return snapshot;
        }
        forgetDevices();
    }
    // A timeout clears the flag and starts the quiet count: with 30, the next 30 reads return
    // absent without any call.
    if (m_timedOut) {
        m_timedOut = false;
        m_quietReads = kQuietReadsAfterTimeout;
        forgetDevices();
    }
    return std::nullopt;
}

std::optional<BatterySnapshot> UPowerReader::readListed() {
    BatterySnapshot snapshot;
    snapshot.origin = BatteryOrigin::UPower;
    for (const QString& path : std::as_const(m_batteryPaths)) {
        const std::optional<UPowerRules::Device> found = device(path);
        // One failed battery read fails the whole snapshot, so read() can list again and retry.
        if (!found) {
            return std::nullopt;
        }
        // A device that UPowerRules::battery gives no battery for is left out without failing the
        // snapshot.
        if (std::optional<Battery> battery = UPowerRules::battery(*found)) {
            snapshot.batteries.push_back(std::move(*battery));
        }
    }
    // Sorted by name, like the batteries of the sysfs reader.
    std::sort(snapshot.batteries.begin(), snapshot.batteries.end(),
              [](const Battery& a, const Battery& b) { return a.name < b.name; });
    // Computed first, so it stays when the display device fails or has no charge.
    snapshot.combined = PowerSupplyRules::combine(snapshot.batteries);
    if (snapshot.batteries.size() > 1 && !m_displayPath.isEmpty()) {
        // The service's own sum of its batteries, where it gives one.
        const std::optional<UPowerRules::Device> display = device(m_displayPath);
        if (std::optional<Battery> all = display ? UPowerRules::battery(*display) : std::nullopt;
            all && !std::isnan(all->charge)) {
            all->name.clear();
            all->model.clear();
            // The design energy is taken from the sum of the listed batteries, not from the
            // display device.
            all->energyFullDesign = snapshot.combined.energyFullDesign;
            snapshot.combined = std::move(*all);
        }
    }
    return snapshot;
}

} // namespace velto
