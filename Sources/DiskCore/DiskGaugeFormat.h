#pragma once

#include <QString>
#include <cstdint>

/// The disk views' texts.
namespace velto::DiskGaugeFormat {

/// "12.5 GiB free of 100 GiB".
QString freeOf(std::uint64_t availableBytes, std::uint64_t totalBytes);
/// "1.5 KB/s", without the padding the status items use.
QString rate(double bytesPerSecond);
/// "Read 1.5 KB/s · Write 0.0 B/s".
QString readWrite(double readBytesPerSecond, double writtenBytesPerSecond);
/// What the detail view shows where no file system could be measured.
QString noFileSystemsText();

} // namespace velto::DiskGaugeFormat
