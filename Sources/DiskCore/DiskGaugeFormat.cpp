#include "DiskCore/DiskGaugeFormat.h"

#include <VeltoPluginKit/ByteCountFormat.h>
#include <VeltoPluginKit/RateFormat.h>

namespace velto::DiskGaugeFormat {

QString freeOf(std::uint64_t availableBytes, std::uint64_t totalBytes) {
    return ByteCountFormat::memory(availableBytes) + QStringLiteral(" free of ") +
           ByteCountFormat::memory(totalBytes);
}

QString rate(double bytesPerSecond) {
    return QString::fromStdString(RateFormat::string(bytesPerSecond)).simplified();
}

QString readWrite(double readBytesPerSecond, double writtenBytesPerSecond) {
    return QStringLiteral("Read ") + rate(readBytesPerSecond) + QStringLiteral(" \u00b7 Write ") +
           rate(writtenBytesPerSecond);
}

QString noFileSystemsText() {
    return QStringLiteral("No local file systems found");
}

} // namespace velto::DiskGaugeFormat
