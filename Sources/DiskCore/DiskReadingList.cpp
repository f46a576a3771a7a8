/*
 * Writes a snapshot's readings in a fixed order: used shares with the fullest first, then the
 * total and per-disk rates.
 */
#include "DiskCore/DiskReadingList.h"

#include <VeltoPluginKit/ReadingListWriter.h>

namespace velto::DiskReadingList {
namespace {

// A view into the string's bytes that stays valid only while the string lives, which covers each
// add call below.
QUtf8StringView utf8(const std::string& text) {
    return QUtf8StringView(text.data(), qsizetype(text.size()));
}

void addShare(ReadingListWriter& out, const MountSpace& fileSystem) {
    const std::string& point = fileSystem.mount.mountPoint;
    // The label lambda captures point by reference, so it can be called only while fileSystem is
    // alive.
    out.add(
        ReadingKey::named("disk.", utf8(point), ".used"),
        [&] { return QString::fromUtf8(point.data(), qsizetype(point.size())); },
        fileSystem.space.usedRatio, ReadingUnit::Ratio, 1.0);
}

} // namespace

void write(ReadingListWriter& out, const DiskSnapshot& snapshot) {
    if (snapshot.fullest) {
        addShare(out, snapshot.fileSystems[*snapshot.fullest]);
    }
    // The fullest one was already written, and skipping its index keeps each file system once.
    // With no fullest, an empty optional never equals i, so every file system is written here.
    for (std::size_t i = 0; i < snapshot.fileSystems.size(); ++i) {
        if (snapshot.fullest != i) {
            addShare(out, snapshot.fileSystems[i]);
        }
    }
    out.add("disk.read", QStringLiteral("Read"), snapshot.total.readBytesPerSecond,
            ReadingUnit::BytesPerSecond);
    out.add("disk.write", QStringLiteral("Write"), snapshot.total.writtenBytesPerSecond,
            ReadingUnit::BytesPerSecond);
    for (const DiskRate& disk : snapshot.disks) {
        out.add(
            ReadingKey::named("disk.", utf8(disk.name), ".read"),
            [&] { return QString::fromStdString(disk.name) + QStringLiteral(" read"); },
            disk.readBytesPerSecond, ReadingUnit::BytesPerSecond);
        out.add(
            ReadingKey::named("disk.", utf8(disk.name), ".write"),
            [&] { return QString::fromStdString(disk.name) + QStringLiteral(" write"); },
            disk.writtenBytesPerSecond, ReadingUnit::BytesPerSecond);
    }
}

} // namespace velto::DiskReadingList
