/*
 * Turns byte counts and rates into the disk views' texts through the plugin kit's formatters.
 */
#include "DiskCore/DiskGaugeFormat.h"

#include <VeltoPluginKit/ByteCountFormat.h>
#include <VeltoPluginKit/RateFormat.h>

namespace velto::DiskGaugeFormat {

QString freeOf(std::uint64_t availableBytes, std::uint64_t totalBytes) {
    return ByteCountFormat::memory(availableBytes) + QStringLiteral(" free of ") +
           ByteCountFormat::memory(totalBytes);
}

QString rate(double bytesPerSecond) {
    // simplified() drops the padding around the kit's rate string and collapses inner runs of
    // whitespace to one blank.
    return QString::fromStdString(RateFormat::string(bytesPerSecond)).simplified();
}

QString noFileSystemsText() {
    return QStringLiteral("No local file systems found");
}

QString notRespondingText() {
    return QStringLiteral("Not responding");
}

} // namespace velto::DiskGaugeFormat
