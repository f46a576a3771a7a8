#pragma once

#include <QString>
#include <cstdint>

/// The disk views' texts.
namespace velto::DiskGaugeFormat {

/// "12.5 GiB free of 100 GiB".
QString freeOf(std::uint64_t availableBytes, std::uint64_t totalBytes);
/// "1.5 KB/s", without the padding the status items use.
QString rate(double bytesPerSecond);
/// What the detail view shows where no file system could be measured.
QString noFileSystemsText();
/// What a network or FUSE mount shows whose server does not answer.
QString notRespondingText();

} // namespace velto::DiskGaugeFormat
