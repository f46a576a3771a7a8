#pragma once

#include "DiskCore/DiskMetricsSource.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace velto::test {

inline std::string fixture(const char* folder, const char* name) {
    return std::string(VELTO_FIXTURES) + "/" + folder + "/" + name;
}

inline void copy(const std::string& from, const QString& to) {
    QFile::remove(to);
    ASSERT_TRUE(QFile::copy(QString::fromStdString(from), to)) << from;
}

/// Figures for the local mounts of the Ubuntu desktop; the remote ones stand for a dead
/// server: asking them blocks (here for a bounded while) and fails the test.
struct RecordedDesktop {
    QTemporaryDir folder;
    std::vector<std::string> asked;
    bool askedOffTheMainThread = false;

    DiskInputs inputs() {
        return {.mountInfoPath = (folder.path() + "/mountinfo").toStdString(),
                .diskStatsPath = (folder.path() + "/diskstats").toStdString(),
                .statFs = [this](const std::string& point) -> std::optional<FileSystemBlocks> {
                    asked.push_back(point);
                    askedOffTheMainThread |= QThread::currentThread() != qApp->thread();
                    static const std::set<std::string> remote{"/mnt/nas", "/mnt/backup share",
                                                              "/home/alice/remote"};
                    if (remote.contains(point)) {
                        std::this_thread::sleep_for(std::chrono::seconds(2));
                        return std::nullopt;
                    }
                    if (point == "/home") { // full but for root's reserve
                        return FileSystemBlocks{4096, 244'000'000, 12'000'000, 0};
                    }
                    if (point == "/boot/efi") {
                        return FileSystemBlocks{4096, 131'072, 120'000, 120'000};
                    }
                    return FileSystemBlocks{4096, 61'000'000, 28'000'000, 25'000'000};
                }};
    }
};

} // namespace velto::test
