/*
 * Tests PluginDirectoryWatcher directly against a temporary folder. The watcher is built from the
 * folder and a callback, and start() arms it. Each callback records the time since start on a
 * shared clock, so the tests check how many calls came and when. The cases cover a burst batched
 * into one call about a second after it began, watches on files and on new folders below, calls
 * that do not nest inside a running one, and silence after destruction or when the folder is
 * absent.
 */
#include "Plugins/PluginDirectoryWatcher.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTest>
#include <Support/TestEnvironment.h>
#include <gtest/gtest.h>

using namespace velto;

namespace {

void append(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append)) << path.toStdString();
    file.write("x");
}

class PluginDirectoryWatcherTest : public testing::Test {
protected:
    std::unique_ptr<PluginDirectoryWatcher> startWatcher(std::function<void()> extra = {}) {
        // The callback captures this, so the fixture must outlive the watcher. The clock starts
        // right after start(), so the recorded times count from arming.
        auto watcher = std::make_unique<PluginDirectoryWatcher>(folder, [this, extra] {
            times.push_back(clock.elapsed());
            if (extra)
                extra();
        });
        watcher->start();
        clock.start();
        return watcher;
    }
    bool waitForCalls(std::size_t count, int milliseconds = 4000) {
        return QTest::qWaitFor([&] { return times.size() >= count; }, milliseconds);
    }

    QString folder = velto::test::makeTempFolder(QStringLiteral("plugins"));
    QElapsedTimer clock;
    std::vector<qint64> times;
};

} // namespace

TEST_F(PluginDirectoryWatcherTest, ABurstIsOneCallASecondAfterItsStartAndATrickleIsNotStarved) {
    auto watcher = startWatcher();
    // Five appends 50 ms apart form one burst of about 250 ms.
    for (int i = 0; i < 5; ++i) {
        append(folder + QStringLiteral("/file%1").arg(i));
        QTest::qWait(50);
    }
    ASSERT_TRUE(waitForCalls(1));
    QTest::qWait(1300);
    ASSERT_EQ(times.size(), 1u);
    // Between 950 and 1500 ms, timed from the first change of the burst, not from the last.
    EXPECT_GE(times[0], 950);
    EXPECT_LE(times[0], 1500);

    // A change every 200 ms: a delivery that waited for quiet would never come.
    while (clock.elapsed() < 5000) {
        append(folder + QStringLiteral("/log"));
        QTest::qWait(200);
    }
    EXPECT_GE(times.size(), 3u);
}

TEST_F(PluginDirectoryWatcherTest, FoldersAndFilesBelowAreWatchedAndNewFoldersAreArmed) {
    QDir().mkpath(folder + QStringLiteral("/A.bundle/Contents"));
    append(folder + QStringLiteral("/A.bundle/Contents/Info.json"));
    auto watcher = startWatcher();

    // A write into an existing file, which a folder watch alone never reports.
    append(folder + QStringLiteral("/A.bundle/Contents/Info.json"));
    ASSERT_TRUE(waitForCalls(1)) << "a write into an existing file two folders down";

    QDir().mkpath(folder + QStringLiteral("/B.bundle/Contents"));
    // Creating a folder counts as a change in its own right.
    ASSERT_TRUE(waitForCalls(2));
    append(folder + QStringLiteral("/B.bundle/Contents/Info.json"));
    // Only a watch added on the new folder can see a write in its subfolder.
    EXPECT_TRUE(waitForCalls(3)) << "the new folder was not armed";
}

TEST_F(PluginDirectoryWatcherTest, ABatchArrivingDuringARescanWaitsForItInsteadOfNesting) {
    int depth = 0;
    int deepest = 0;
    auto watcher = startWatcher([&] {
        deepest = std::max(deepest, ++depth);
        // Only the first call blocks: it writes a file, then runs a nested loop for 1.6 s, longer
        // than one batching window.
        if (times.size() == 1) {
            // Like the consent alert: an event loop runs inside the rescan
            // while more of a copy lands in the folder.
            append(folder + QStringLiteral("/during"));
            QEventLoop loop;
            QTimer::singleShot(1600, &loop, &QEventLoop::quit);
            loop.exec();
        }
        --depth;
    });
    append(folder + QStringLiteral("/before"));
    ASSERT_TRUE(waitForCalls(2, 6000)) << "the change made during the rescan was lost";
    // depth stays at 1: the second call came after the first returned, not inside its event loop.
    EXPECT_EQ(deepest, 1);
}

TEST_F(PluginDirectoryWatcherTest, ADestroyedOrUnstartableWatcherCallsNothing) {
    auto destroyed = startWatcher();
    append(folder + QStringLiteral("/file"));
    QTest::qWait(100);
    // Destroyed within 100 ms of a change, before that batch would fire.
    destroyed.reset();

    // The second watcher targets a folder that does not exist yet, and creating the folder later
    // does not start a watch.
    folder += QStringLiteral("/missing");
    auto missing = startWatcher();
    EXPECT_FALSE(missing->isWatching());
    QDir().mkpath(folder);
    append(folder + QStringLiteral("/file"));
    QTest::qWait(1500);
    // Both watchers share times, so an empty vector means neither called back.
    EXPECT_TRUE(times.empty());
}
