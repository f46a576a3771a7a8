#pragma once

#include "DiskCore/DiskMetricsSource.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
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

/// Figures for the mounts of the Ubuntu desktop. The remote ones stand for a server that
/// answers only once open() is called (or after ten seconds, so that a failing test ends):
/// asking them on the main thread would hold up the tick.
struct RecordedDesktop {
    /// What the askings share: the threads that ask may outlive the desktop.
    struct Askings {
        std::mutex mutex;
        std::condition_variable changed;
        /// The mount points asked on the main thread, in order.
        std::vector<std::string> onTheMainThread;
        std::vector<std::string> elsewhere;
        bool serverUp = false;
    };

    QTemporaryDir folder;
    std::shared_ptr<Askings> askings = std::make_shared<Askings>();

    RecordedDesktop() = default;
    ~RecordedDesktop() { open(); }

    static bool isRemote(const std::string& point) {
        static const std::set<std::string> remote{"/mnt/nas", "/mnt/backup share",
                                                  "/home/alice/remote"};
        return remote.contains(point);
    }

    void open() {
        const std::lock_guard lock(askings->mutex);
        askings->serverUp = true;
        askings->changed.notify_all();
    }

    std::vector<std::string> askedOnTheMainThread() const {
        const std::lock_guard lock(askings->mutex);
        return askings->onTheMainThread;
    }

    std::vector<std::string> askedElsewhere() const {
        const std::lock_guard lock(askings->mutex);
        return askings->elsewhere;
    }

    /// Waits until @p count askings off the main thread have begun.
    bool waitForAskingsElsewhere(std::size_t count) {
        std::unique_lock lock(askings->mutex);
        return askings->changed.wait_for(lock, std::chrono::seconds(10),
                                         [&] { return askings->elsewhere.size() >= count; });
    }

    DiskInputs inputs() {
        return {.mountInfoPath = (folder.path() + "/mountinfo").toStdString(),
                .diskStatsPath = (folder.path() + "/diskstats").toStdString(),
                .statFs = [shared = askings](
                              const std::string& point) -> std::optional<FileSystemBlocks> {
                    std::unique_lock lock(shared->mutex);
                    (QThread::currentThread() == qApp->thread() ? shared->onTheMainThread
                                                                : shared->elsewhere)
                        .push_back(point);
                    shared->changed.notify_all();
                    if (isRemote(point)) {
                        shared->changed.wait_for(lock, std::chrono::seconds(10),
                                                 [&] { return shared->serverUp; });
                        return FileSystemBlocks{4096, 1'000'000, 500'000, 500'000};
                    }
                    if (point == "/home") { // full but for root's reserve
                        return FileSystemBlocks{4096, 244'000'000, 12'000'000, 0};
                    }
                    if (point == "/boot/efi") {
                        return FileSystemBlocks{4096, 131'072, 120'000, 120'000};
                    }
                    return FileSystemBlocks{4096, 61'000'000, 28'000'000, 25'000'000};
                },
                .remoteTiming = {.refresh = std::chrono::hours(1),
                                 .deadline = std::chrono::milliseconds(100)}};
    }
};

} // namespace velto::test
