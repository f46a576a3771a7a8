// A person looks at these: the CPU, RAM and GPU popovers with their top processes, as the
// popover shows them, on a light and on a dark palette.

#include "CPUCore/CPUDetailView.h"
#include "CPUCore/CPUMetricsSource.h"
#include "DrmFdinfoTexts.h"
#include "GPUCore/GPUDetailView.h"
#include "GPUCore/GPUMetricsSource.h"
#include "Gauges/CPU/ProcStatText.h"
#include "Gauges/GPU/GPUFixtures.h"
#include "Gauges/RAM/MemInfoText.h"
#include "MenuBar/PopoverContent.h"
#include "ProcessFixture.h"
#include "ProcessViews/TopProcessesSection.h"
#include "RAMCore/RAMDetailView.h"
#include "RAMCore/RAMMetricsSource.h"

#include <Popovers/Popover.h>
#include <QApplication>
#include <QPainter>
#include <QTest>
#include <Support/TestEnvironment.h>
#include <gtest/gtest.h>

namespace velto {
namespace {

using test::FixtureProcess;

// Whose processes are one's own in the pictures: those of the test's user.
const uid_t kMe = ::getuid();
// Another uid than the test's own, root unless the test runs as root, so the pictures show named
// and unnamed users.
const uid_t kOther = kMe == 0 ? 1000 : 0;

// A fixture process paired with the CPU share it should show once advance writes its second walk.
struct Listed {
    FixtureProcess process;
    double cpuShare; // of the whole machine, over the half second between the walks
};

class TopProcessesRender : public ::testing::Test {
protected:
    void SetUp() override {
        // residentPages counts pages, so mib converts MiB to pages; with 4096-byte pages, 1843 MiB
        // is 1843 × 256 = 471,808 pages.
        const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
        const auto mib = [page](std::uint64_t n) { return (n << 20) / page; };
        listed = {
            {{.pid = 2140,
              .comm = "firefox",
              .startTime = 900,
              .residentPages = mib(1843),
              .uid = kMe,
              .commandLine = {}},
             0.234},
            {{.pid = 1022,
              .comm = "Xorg",
              .startTime = 300,
              .residentPages = mib(212),
              .uid = kOther,
              .commandLine = {}},
             0.081},
            {{.pid = 2210,
              .comm = "Web Content",
              .startTime = 950,
              .residentPages = mib(640),
              .uid = kMe,
              .commandLine = {}},
             0.122},
            {{.pid = 1900,
              .comm = "gnome-shell",
              .startTime = 700,
              .residentPages = mib(388),
              .uid = kMe,
              .commandLine = {}},
             0.046},
            {{.pid = 3301,
              .comm = "code",
              .startTime = 1200,
              .residentPages = mib(911),
              .uid = kMe,
              .commandLine = {}},
             0.018},
            {{.pid = 812,
              .comm = "postgres",
              .startTime = 200,
              .residentPages = mib(156),
              .uid = kOther,
              .commandLine = {}},
             0.003},
            {{.pid = 3388,
              .comm = "bash",
              .startTime = 1300,
              .residentPages = mib(5),
              .uid = kMe,
              .commandLine = {}},
             0.0},
        };
        // The first walk's files, before any CPU ticks are added.
        for (const Listed& each : listed)
            test::writeProcess(root, each.process);
    }
    // The second walk's CPU times: each process's share of all processors over @p seconds.
    void advance(double seconds) {
        // The ticks that all processors give in the span: for example 0.5 s at 100 ticks per
        // second on 8 processors is 400 ticks.
        const double ticks = seconds * static_cast<double>(::sysconf(_SC_CLK_TCK)) *
                             static_cast<double>(::sysconf(_SC_NPROCESSORS_ONLN));
        for (Listed& each : listed) {
            // Adding 0.5 before the cast rounds to nearest: firefox's 0.234 of 400 ticks is 93.6,
            // which becomes 94.
            each.process.userTicks += static_cast<std::uint64_t>(each.cpuShare * ticks + 0.5);
            test::writeProcess(root, each.process);
        }
    }
    // The popover of @p detailView, shown below a reading and drawn as it is on screen.
    std::pair<QPixmap, QPixmap> shoot(std::unique_ptr<QWidget> detailView,
                                      const std::function<void()>& whileShown) {
        // The popover and the reading are locals, so both close with each shot.
        platform::Popover popover;
        popover.setContent(PopoverContent::make(std::move(detailView), {}));
        QWidget reading;
        reading.setFixedSize(60, 22);
        reading.show();
        popover.show(QRectF(reading.rect()), &reading, platform::RectEdge::MinY);
        EXPECT_TRUE(popover.isShown());
        // Runs while the popover is shown, since a section reads processes only while it is
        // visible.
        whileShown();
        QWidget* window = popover.window();
        QTest::qWait(20);
        // Resizes the window to the rows that arrived during whileShown before it is grabbed.
        window->adjustSize();
        const QPixmap light = window->grab();
        const QPalette before = window->palette();
        // The dark grab uses a different palette, which is restored before the popover closes.
        window->setPalette(test::darkPalette());
        QTest::qWait(20);
        const QPixmap darkShot = window->grab();
        window->setPalette(before);
        popover.performClose();
        return {light, darkShot};
    }
    // Light shots go in a top row and dark shots below them, with 20 pixel margins. height is the
    // tallest light shot, so both rows fit.
    static void save(const std::vector<std::pair<QPixmap, QPixmap>>& shots, const char* file) {
        int width = 20;
        int height = 0;
        for (const auto& [light, darkShot] : shots) {
            width += light.width() + 20;
            height = std::max(height, light.height());
        }
        QImage picture(width, 2 * height + 60, QImage::Format_ARGB32);
        picture.fill(QColor(70, 90, 120));
        QPainter painter(&picture);
        int x = 20;
        for (const auto& [light, darkShot] : shots) {
            painter.drawPixmap(x, 20, light);
            painter.drawPixmap(x, height + 40, darkShot);
            x += light.width() + 20;
        }
        painter.end();
        EXPECT_TRUE(picture.save(test::renderPath(QLatin1String(file))));
    }

    test::FixtureRoot root;
    std::vector<Listed> listed;
};

TEST_F(TopProcessesRender, CpuMemoryAndGpuPopoversWithTheirTopProcesses) {
    // The long interval leaves the CPU gauge's updates to the explicit tick calls below.
    auto cpu = std::make_shared<CPUMetricsSource>(root.folder());
    cpu->start(3600);
    // Each text written to proc/stat and followed by a tick gives the gauge its next reading.
    for (const std::string& text : test::readingsGiving({0.48, 0.31, 0.62, 0.27})) {
        root.write(QStringLiteral("proc/stat"), text);
        cpu->tick();
    }
    root.write(QStringLiteral("proc/meminfo"), test::memInfo({.total = 16u << 20,
                                                              .free = 3u << 20,
                                                              .available = 7u << 20,
                                                              .wired = 1u << 19,
                                                              .zswap = 0}));
    auto ram = std::make_shared<RAMMetricsSource>(root.folder());
    ram->start(3600);

    std::vector<TopProcessesSection*> sections;
    // Only the shown popover's section is visible, so each shot appends exactly one section to the
    // list.
    const auto cpuShot = shoot(std::make_unique<CPUDetailView>(cpu), [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* found = top->findChild<TopProcessesSection*>(); found && found->isVisible())
                sections.push_back(found);
        ASSERT_EQ(sections.size(), 1u);
        // Waits about the half second that advance assumes, then writes the second walk's CPU
        // times and ticks.
        QTest::qWait(500);
        advance(0.5);
        sections[0]->tick();
        // Seven processes are listed but the section shows five rows.
        ASSERT_EQ(sections[0]->rows().size(), 5u);
        EXPECT_EQ(sections[0]->rows()[0].name, QStringLiteral("firefox"));
    });
    // Memory rows need no second walk; firefox's 1843 MiB reads 1.8 GiB.
    const auto ramShot = shoot(std::make_unique<RAMDetailView>(ram), [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* found = top->findChild<TopProcessesSection*>(); found && found->isVisible())
                sections.push_back(found);
        ASSERT_EQ(sections.size(), 2u);
        ASSERT_EQ(sections[1]->rows().size(), 5u);
        EXPECT_EQ(sections[1]->rows()[0].value, QStringLiteral("1.8 GiB"));
    });
    // Three processes draw on the GPU: their render engine time over the half second.
    test::setBusyPercent(root.path(), "card0", "41\n");
    test::setDriver(root.path(), "card0", "i915");
    // The NVIDIA library path does not exist.
    auto gpu = std::make_shared<GPUMetricsSource>(root.folder(), "/nonexistent/libnvidia-ml.so.1");
    gpu->start(3600);
    const struct {
        pid_t pid;
        std::uint64_t busy; // nanoseconds within the half second
    } drawing[] = {{2140, 105'000'000}, {1022, 61'000'000}, {1900, 14'000'000}};
    const auto gpuShot = shoot(std::make_unique<GPUDetailView>(gpu), [&] {
        for (const auto& each : drawing)
            test::writeDescriptor(root, each.pid, 30, "/dev/dri/renderD128",
                                  test::i915Fdinfo(static_cast<unsigned long long>(each.pid), 0));
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* found = top->findChild<TopProcessesSection*>(); found && found->isVisible())
                sections.push_back(found);
        ASSERT_EQ(sections.size(), 3u);
        // This walk first sees the three clients with zero busy time; the second, half a second
        // later, gives their shares.
        sections[2]->tick(); // the first walk that sees the clients
        QTest::qWait(500);
        for (const auto& each : drawing)
            test::writeDescriptor(
                root, each.pid, 30, "/dev/dri/renderD128",
                test::i915Fdinfo(static_cast<unsigned long long>(each.pid), each.busy));
        sections[2]->tick();
        // Only the three processes holding the render node are listed.
        ASSERT_EQ(sections[2]->rows().size(), 3u);
        EXPECT_EQ(sections[2]->rows()[0].name, QStringLiteral("firefox"));
    });
    save({cpuShot, ramShot, gpuShot}, "popover-top-processes.png");
}

} // namespace
} // namespace velto
