/*
 * Drives TopProcessesSection against a fixture process tree under FixtureRoot, with a fake clock,
 * one processor, a fixed current user and a send hook that records each signal and returns a
 * chosen Result. The interval is an hour, so tests call tick themselves and rewrite process files
 * between ticks to set CPU time, memory or GPU descriptor figures. Menus are opened with a
 * context-menu event, an action is triggered, and the confirm or cancel button is clicked; the
 * recorded signals and the outcome label show what happened. Two tests instead use real detail
 * views or a real child process.
 */
#include "ProcessViews/TopProcessesSection.h"

#include "CPUCore/CPUDetailView.h"
#include "CPUCore/CPUMetricsSource.h"
#include "DrmFdinfoTexts.h"
#include "ProcessFixture.h"
#include "RAMCore/RAMDetailView.h"
#include "RAMCore/RAMMetricsSource.h"
#include "SleepingChild.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace velto {
namespace {

using test::FixtureProcess;
using Result = ProcessSignal::Result;

// A fixed uid for one's own processes, whoever runs the test.
constexpr uid_t kMe = 1000;
// CPU time is written in clock ticks, so seconds convert at the system's tick rate.
const double kTicksPerSecond = static_cast<double>(::sysconf(_SC_CLK_TCK));

struct Signalled {
    pid_t pid;
    std::uint64_t startTime;
    int signal;
};

class TopProcessesSectionTest : public ::testing::Test {
protected:
    // The clock reads the member time through this, so advancing time moves the section's clock.
    // With one processor, a share is CPU seconds over wall seconds.
    std::unique_ptr<TopProcessesSection> make(ProcessRanking ranking, uid_t me = kMe) {
        TopProcessesSection::Options options;
        options.ranking = ranking;
        options.rootFolder = root.folder();
        options.interval = [] { return 3600.0; }; // the test takes each walk itself
        options.clock = [this] { return time; };
        options.currentUser = me;
        options.processors = 1;
        // Records the pid, start time and signal and returns answer, so tests choose the outcome
        // without signalling anything.
        options.send = [this](pid_t pid, std::uint64_t start, int signal) {
            signalled.push_back({pid, start, signal});
            return answer;
        };
        return std::make_unique<TopProcessesSection>(std::move(options));
    }
    /// Writes @p p with @p seconds of CPU time.
    void process(FixtureProcess p, double seconds) {
        // The cast truncates: 10.30 s at 100 ticks per second is 1030 ticks.
        p.userTicks = static_cast<std::uint64_t>(seconds * kTicksPerSecond);
        test::writeProcess(root, p);
    }
    static QString text(const QWidget* row, const char* label) {
        const auto* found = row->findChild<QLabel*>(QLatin1String(label));
        // Empty when the label is missing or hidden within the row, so a hidden user label reads
        // as an empty string.
        return found && found->isVisibleTo(row) ? found->text() : QString();
    }
    static std::vector<QString> names(const TopProcessesSection& section) {
        std::vector<QString> result;
        for (const TopProcessRow& row : section.rows()) {
            result.push_back(row.name);
        }
        return result;
    }
    /// The menu a right-click on row @p index opens: its actions' names.
    static std::vector<QString> menuOf(TopProcessesSection& section, std::size_t index) {
        QWidget* row = section.rowWidget(index);
        // What the window system makes of a right-click (the X test clicks for real).
        const QPoint middle = row->rect().center();
        // A Mouse-reason context-menu event at the row's centre, with the same point in local and
        // global coordinates.
        QContextMenuEvent click(QContextMenuEvent::Mouse, middle, row->mapToGlobal(middle));
        QCoreApplication::sendEvent(row, &click);
        std::vector<QString> actions;
        // With no menu, as for another user's process, the list stays empty.
        if (QMenu* menu = section.menu()) {
            EXPECT_TRUE(menu->isVisible());
            for (const QAction* action : menu->actions()) {
                actions.push_back(action->objectName());
            }
        }
        return actions;
    }
    // Triggers the named action and closes the menu, then processes events so queued work runs
    // before the test checks the result.
    static void choose(TopProcessesSection& section, const char* action) {
        QMenu* menu = section.menu();
        ASSERT_NE(menu, nullptr);
        auto* item = menu->findChild<QAction*>(QLatin1String(action));
        ASSERT_NE(item, nullptr) << action;
        item->trigger();
        menu->close();
        QCoreApplication::processEvents();
    }
    static QPushButton* button(const TopProcessesSection& section, const char* name) {
        return section.findChild<QPushButton*>(QLatin1String(name));
    }

    test::FixtureRoot root;
    // The fake clock starts at 100 seconds.
    double time = 100.0;
    Result answer = Result::Sent;
    std::vector<Signalled> signalled;
};

TEST_F(TopProcessesSectionTest, CpuRowsKeepTheirPlaceAndNameOnlyOtherUsers) {
    process({.pid = 300, .comm = "firefox", .startTime = 50, .uid = kMe, .commandLine = {}}, 10);
    process({.pid = 301, .comm = "Xorg", .startTime = 20, .uid = 0, .commandLine = {}}, 5);
    process({.pid = 302, .comm = "postgres", .startTime = 30, .uid = 4242, .commandLine = {}}, 1);
    process({.pid = 303, .comm = "Web (Content) 2", .startTime = 60, .uid = kMe, .commandLine = {}},
            1);
    process({.pid = 304, .comm = "idle", .startTime = 70, .uid = kMe, .commandLine = {}}, 0);
    process({.pid = 305, .comm = "sleepy", .startTime = 80, .uid = kMe, .commandLine = {}}, 0);
    // The zombie in state Z and the worker whose parent is 2 never appear in the rows, although
    // the worker has the most CPU time.
    process({.pid = 306, .comm = "zombie", .state = 'Z', .uid = kMe, .commandLine = {}}, 0);
    process(
        {.pid = 40, .comm = "kworker/0:1", .parentPid = 2, .flags = 0x4208060, .commandLine = {}},
        50);

    auto section = make(ProcessRanking::Cpu);
    section->show();
    // The first walk only records CPU times.
    EXPECT_TRUE(section->rows().empty()) << "a share needs a second walk";
    EXPECT_TRUE(section->findChild<QLabel*>(QStringLiteral("waiting"))->isVisible());

    // One second on a single processor: firefox gains 0.30 s, or 30%, postgres 0.05 s (5.0%) and
    // Web 0.01 s (1.0%).
    time += 1.0;
    process({.pid = 300, .comm = "firefox", .startTime = 50, .uid = kMe, .commandLine = {}}, 10.30);
    process({.pid = 301, .comm = "Xorg", .startTime = 20, .uid = 0, .commandLine = {}}, 5.29);
    process({.pid = 302, .comm = "postgres", .startTime = 30, .uid = 4242, .commandLine = {}},
            1.05);
    process({.pid = 303, .comm = "Web (Content) 2", .startTime = 60, .uid = kMe, .commandLine = {}},
            1.01);
    process({.pid = 304, .comm = "idle", .startTime = 70, .uid = kMe, .commandLine = {}}, 0.002);
    section->tick();
    EXPECT_EQ(names(*section),
              (std::vector<QString>{"firefox", "Xorg", "postgres", "Web (Content) 2", "idle"}));
    EXPECT_FALSE(section->findChild<QLabel*>(QStringLiteral("waiting"))->isVisible());
    const QWidget* first = section->rowWidget(0);
    EXPECT_EQ(text(first, "name"), QStringLiteral("firefox"));
    EXPECT_EQ(text(first, "user"), QString()) << "one's own process names no user";
    EXPECT_EQ(text(first, "value"), QStringLiteral("30%"));
    // uid 0 is shown by its user name, while 4242 has no name and shows its id.
    EXPECT_EQ(text(section->rowWidget(1), "user"), QStringLiteral("root"));
    EXPECT_EQ(text(section->rowWidget(2), "user"), QStringLiteral("4242")) << "no name: its id";
    EXPECT_EQ(text(section->rowWidget(2), "value"), QStringLiteral("5.0%"));
    EXPECT_EQ(text(section->rowWidget(3), "value"), QStringLiteral("1.0%"));

    // Xorg passes firefox by a hair: the rows stay. Then by far: they swap.
    time += 1.0;
    // firefox gains 0.30 s (30%) and Xorg 0.31 s (31%). One point is within the margin, so firefox
    // stays first and Xorg shows 31% in row 1.
    process({.pid = 300, .comm = "firefox", .startTime = 50, .uid = kMe, .commandLine = {}}, 10.60);
    process({.pid = 301, .comm = "Xorg", .startTime = 20, .uid = 0, .commandLine = {}}, 5.60);
    section->tick();
    EXPECT_EQ(names(*section)[0], QStringLiteral("firefox"));
    EXPECT_EQ(text(section->rowWidget(1), "value"), QStringLiteral("31%"));
    time += 1.0;
    // firefox's file is not rewritten, so it gains nothing, while Xorg gains 0.60 s and moves to
    // first place at 60%.
    process({.pid = 301, .comm = "Xorg", .startTime = 20, .uid = 0, .commandLine = {}}, 6.20);
    section->tick();
    EXPECT_EQ(names(*section)[0], QStringLiteral("Xorg"));
    EXPECT_EQ(text(section->rowWidget(0), "value"), QStringLiteral("60%"));

    // firefox ends and its pid goes to a new process: no spike from the old one's time.
    time += 1.0;
    test::removeProcess(root, 300);
    // The new start time makes a new key, so its 0.5 s is not set against the old process's ticks;
    // the row shows the em dash until a second walk.
    process({.pid = 300, .comm = "firefox", .startTime = 990, .uid = kMe, .commandLine = {}}, 0.5);
    section->tick();
    for (const TopProcessRow& row : section->rows()) {
        if (row.key.pid == 300) {
            EXPECT_EQ(row.value, QString::fromUtf8("\u2014"));
        }
    }
}

TEST_F(TopProcessesSectionTest, MemoryRowsShowAtOnceInUnitsOf1024AndLongNamesAreCut) {
    const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    // Memory rows show on the first walk. 3 GiB of pages reads 3 GiB, and 512 KiB reads 512 KiB.
    process({.pid = 10,
             .comm = "a-very-long-process-name-that-goes-on",
             .residentPages = (3ull << 30) / page,
             .uid = kMe,
             .commandLine = {}},
            0);
    process({.pid = 11,
             .comm = "small",
             .residentPages = (512ull << 10) / page,
             .uid = kMe,
             .commandLine = {}},
            0);
    auto section = make(ProcessRanking::Memory);
    section->show();
    ASSERT_EQ(section->rows().size(), 2u);
    EXPECT_EQ(text(section->rowWidget(0), "value"), QStringLiteral("3 GiB"));
    EXPECT_EQ(text(section->rowWidget(1), "value"), QStringLiteral("512 KiB"));
    const QString shown = text(section->rowWidget(0), "name");
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(section->rowWidget(0)->toolTip().contains("a-very-long-process-name-that-goes-on"));
    // The row widget exists but is hidden, because only two processes are listed.
    EXPECT_FALSE(section->rowWidget(2)->isVisible());
}

TEST_F(TopProcessesSectionTest, GpuRowsListProcessesWithGpuTimeAndShowOnlyWhereItIsRead) {
    // pids 50 and 51 will hold render-node descriptors and pid 52 a terminal one, so only two rows
    // appear.
    process({.pid = 50, .comm = "glxgears", .uid = kMe, .commandLine = {}}, 0);
    process({.pid = 51, .comm = "mpv", .uid = kMe, .commandLine = {}}, 0);
    process({.pid = 52, .comm = "bash", .uid = kMe, .commandLine = {}}, 0);
    auto section = make(ProcessRanking::Gpu);
    auto* body = section->findChild<QWidget*>(QStringLiteral("body"));
    section->show();
    // Sampling starts on show even with nothing to list; only the body stays hidden.
    EXPECT_TRUE(section->isSampling());
    EXPECT_FALSE(body->isVisible()) << "no process holds a GPU: nothing to show";

    test::writeDescriptor(root, 50, 5, "/dev/dri/renderD128", test::i915Fdinfo(7, 1'000'000'000));
    test::writeDescriptor(root, 51, 9, "/dev/dri/renderD128", test::i915Fdinfo(8, 0, 0));
    test::writeDescriptor(root, 52, 1, "/dev/pts/0", "pos:\t0\n");
    time += 1.0;
    section->tick();
    EXPECT_TRUE(body->isVisible());
    ASSERT_EQ(section->rows().size(), 2u);
    EXPECT_EQ(section->rows()[0].value, QString::fromUtf8("\u2014"))
        << "a client's share needs a second walk that sees it";

    time += 1.0;
    // glxgears' busy time goes from 1.0 to 1.25 s over one second of the clock, which is 25%.
    test::writeDescriptor(root, 50, 5, "/dev/dri/renderD128", test::i915Fdinfo(7, 1'250'000'000));
    // Two video engines, busy half a second in all: a quarter of their capacity.
    test::writeDescriptor(root, 51, 9, "/dev/dri/renderD128", test::i915Fdinfo(8, 0, 500'000'000));
    section->tick();
    ASSERT_EQ(names(*section), (std::vector<QString>{"glxgears", "mpv"}))
        << "bash holds no GPU and is left out";
    EXPECT_EQ(text(section->rowWidget(0), "value"), QStringLiteral("25%"));
    EXPECT_EQ(text(section->rowWidget(1), "value"), QStringLiteral("25%"));
}

// The gauges' popovers: their sections read no /proc/<pid> file until shown, read on
// their own timer at the gauge's interval while shown, and stop when hidden.
TEST_F(TopProcessesSectionTest, ProcessesAreReadOnlyWhileThePopoverShowsThem) {
    // A single process keeps each walk's count of opened files the same, which the doubling checks
    // below rely on.
    process({.pid = 10, .comm = "worker", .uid = kMe, .commandLine = {}}, 1);
    root.write(QStringLiteral("proc/meminfo"), "MemTotal: 1000 kB\nMemFree: 500 kB\n");
    auto cpu = std::make_shared<CPUMetricsSource>(root.folder());
    auto ram = std::make_shared<RAMMetricsSource>(root.folder());
    CPUDetailView cpuView(cpu);
    RAMDetailView ramView(ram);
    // Each section follows its own gauge's interval: 0.05 s for CPU and 0.5 s for RAM.
    cpu->start(0.05);
    ram->start(0.5);
    auto* cpuSection = cpuView.findChild<TopProcessesSection*>();
    auto* ramSection = ramView.findChild<TopProcessesSection*>();
    ASSERT_NE(cpuSection, nullptr);
    ASSERT_NE(ramSection, nullptr);

    QTest::qWait(300); // six of the CPU gauge's ticks
    EXPECT_EQ(cpuSection->filesOpened(), 0u);
    EXPECT_EQ(ramSection->filesOpened(), 0u);
    EXPECT_FALSE(cpuSection->isSampling());

    ramView.show();
    const std::size_t atShow = ramSection->filesOpened();
    EXPECT_GT(atShow, 0u) << "the first walk comes with the show";
    EXPECT_TRUE(ramSection->isSampling());
    EXPECT_EQ(ramSection->rows().size(), 1u);
    QTest::qWait(200);
    EXPECT_EQ(ramSection->filesOpened(), atShow) << "the next walk waits the gauge's 0.5 s";
    // A second walk opens as many files again, doubling the count.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ramSection->filesOpened() >= 2 * atShow; }, 2000));
    EXPECT_EQ(cpuSection->filesOpened(), 0u) << "the other popover is still closed";
    // A new refresh interval: the section follows from its next tick on.
    ram->start(0.02);
    const std::size_t beforeFaster = ramSection->filesOpened();
    // At 0.02 s, eight more walks fit well within 1.2 s.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return ramSection->filesOpened() >= beforeFaster + 8 * atShow; }, 1200));

    ramView.hide();
    EXPECT_FALSE(ramSection->isSampling());
    const std::size_t atHide = ramSection->filesOpened();
    QTest::qWait(300);
    EXPECT_EQ(ramSection->filesOpened(), atHide);
    // Hiding drops the rows, so a later show does not display stale figures.
    EXPECT_TRUE(ramSection->rows().empty()) << "what was read is not shown again";

    cpuView.show();
    EXPECT_GT(cpuSection->filesOpened(), 0u);
    cpuView.hide();
    const std::size_t cpuAtHide = cpuSection->filesOpened();
    QTest::qWait(200);
    EXPECT_EQ(cpuSection->filesOpened(), cpuAtHide);
}

TEST_F(TopProcessesSectionTest, TheMenuOffersEndAndForceQuitOnlyAfterFiveSeconds) {
    process({.pid = 20,
             .comm = "vim",
             .startTime = 7,
             .residentPages = 900,
             .uid = kMe,
             .commandLine = {}},
            0);
    // sshd is root's while the current user is 1000, so its row offers no actions.
    process({.pid = 21, .comm = "sshd", .residentPages = 800, .uid = 0, .commandLine = {}}, 0);
    auto section = make(ProcessRanking::Memory);
    section->show();
    // vim's 900 pages rank above sshd's 800.
    ASSERT_EQ(names(*section), (std::vector<QString>{"vim", "sshd"}));

    EXPECT_TRUE(menuOf(*section, 1).empty()) << "another user's process offers nothing";
    EXPECT_EQ(menuOf(*section, 0), std::vector<QString>{"end"});

    // Cancelled: nothing sent.
    choose(*section, "end");
    auto* confirmation = section->findChild<QWidget*>(QStringLiteral("confirmation"));
    ASSERT_TRUE(confirmation->isVisible());
    EXPECT_EQ(section->findChild<QLabel*>(QStringLiteral("question"))->text(),
              QString::fromUtf8("End \u201Cvim\u201D (process 20)?"));
    EXPECT_EQ(button(*section, "confirm")->text(), QStringLiteral("End process"));
    QTest::mouseClick(button(*section, "cancel"), Qt::LeftButton);
    EXPECT_FALSE(confirmation->isVisible());
    EXPECT_TRUE(signalled.empty());

    menuOf(*section, 0);
    choose(*section, "end");
    QTest::mouseClick(button(*section, "confirm"), Qt::LeftButton);
    ASSERT_EQ(signalled.size(), 1u);
    EXPECT_EQ(signalled[0].pid, 20);
    EXPECT_EQ(signalled[0].startTime, 7u);
    EXPECT_EQ(signalled[0].signal, SIGTERM);
    auto* outcome = section->findChild<QLabel*>(QStringLiteral("outcome"));
    EXPECT_TRUE(outcome->isVisible());
    EXPECT_EQ(outcome->text(), QString::fromUtf8("\u201Cvim\u201D was asked to quit."));

    // The End was sent at 100, so at 104.9 only End is offered and at 105.0 forceQuit joins it.
    time += 4.9;
    section->tick();
    EXPECT_EQ(menuOf(*section, 0), std::vector<QString>{"end"});
    section->menu()->close();
    time += 0.1;
    section->tick();
    EXPECT_EQ(menuOf(*section, 0), (std::vector<QString>{"end", "forceQuit"}));
    choose(*section, "forceQuit");
    EXPECT_EQ(section->findChild<QLabel*>(QStringLiteral("question"))->text(),
              QString::fromUtf8("Force \u201Cvim\u201D (process 20) to quit?"));
    answer = Result::Gone;
    QTest::mouseClick(button(*section, "confirm"), Qt::LeftButton);
    ASSERT_EQ(signalled.size(), 2u);
    EXPECT_EQ(signalled[1].signal, SIGKILL);
    EXPECT_EQ(outcome->text(), QString::fromUtf8("\u201Cvim\u201D had already ended."));

    // vim ended; a new one with its pid starts over with "End process" alone.
    test::removeProcess(root, 20);
    // This tick sees vim gone. When vim comes back under a new start time it is a new key, placed
    // after sshd, and the earlier sending time no longer applies to it.
    section->tick();
    process({.pid = 20,
             .comm = "vim",
             .startTime = 99,
             .residentPages = 900,
             .uid = kMe,
             .commandLine = {}},
            0);
    section->tick();
    ASSERT_EQ(names(*section), (std::vector<QString>{"sshd", "vim"})) << "sshd kept its place";
    EXPECT_EQ(menuOf(*section, 1), std::vector<QString>{"end"});
    section->menu()->close();

    section->hide();
    // Hiding the section hides the outcome label.
    EXPECT_FALSE(outcome->isVisibleTo(section.get()));
}

// The real signal path: the row's process is a child of the test, listed in the
// fixture tree under its real pid and start time.
TEST_F(TopProcessesSectionTest, EndProcessSignalsOnlyTheProcessTheRowShowed) {
    // No send hook or clock is set here, so the section signals the real process.
    test::Child child;
    ASSERT_GT(child.pid(), 0);
    const FixtureProcess listed{.pid = child.pid(),
                                .comm = "sleep",
                                .startTime = child.startTime(),
                                .residentPages = 50,
                                .uid = ::getuid(),
                                .commandLine = {}};
    process(listed, 0);
    TopProcessesSection::Options options;
    options.ranking = ProcessRanking::Memory;
    options.rootFolder = root.folder();
    options.interval = [] { return 3600.0; };
    TopProcessesSection section(std::move(options));
    section.show();
    ASSERT_EQ(section.rows().size(), 1u);
    auto* outcome = section.findChild<QLabel*>(QStringLiteral("outcome"));

    // The pid now names a process that started later: it is left alone.
    FixtureProcess replaced = listed;
    // The pid now has a later start time than the row's key, so the send is refused and the
    // outcome reads left alone.
    replaced.startTime += 5;
    process(replaced, 0);
    menuOf(section, 0);
    choose(section, "end");
    QTest::mouseClick(button(section, "confirm"), Qt::LeftButton);
    EXPECT_TRUE(outcome->text().contains("left alone")) << outcome->text().toStdString();
    EXPECT_TRUE(child.alive());

    // The listed start time is restored, so the key matches again and SIGTERM goes to the child.
    process(listed, 0);
    menuOf(section, 0);
    choose(section, "end");
    QTest::mouseClick(button(section, "confirm"), Qt::LeftButton);
    EXPECT_EQ(outcome->text(), QString::fromUtf8("\u201Csleep\u201D was asked to quit."));
    // reap blocks until the child is gone and returns its status.
    const int status = child.reap();
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);

    // The child is reaped but still listed in the fixture tree, so the send finds no process and
    // reports it had already ended.
    menuOf(section, 0);
    choose(section, "end");
    QTest::mouseClick(button(section, "confirm"), Qt::LeftButton);
    EXPECT_EQ(outcome->text(), QString::fromUtf8("\u201Csleep\u201D had already ended."));
}

} // namespace
} // namespace velto
