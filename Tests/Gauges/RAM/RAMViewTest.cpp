/*
 * Drives the RAM menu-bar and detail views from a RAMMetricsSource that reads made-up meminfo text
 * from a fixture folder. The tests check the menu bar's percentage text and load colour. They also
 * check the detail view's waiting label, usage bar, used line, five size rows and their layout,
 * including a zero total. Each notable state is rendered to an image.
 */
#include "Gauges/GaugeKit/FixtureRoot.h"
#include "Gauges/GaugeKit/ViewTestParts.h"
#include "MemInfoText.h"
#include "RAMCore/RAMDetailView.h"
#include "RAMCore/RAMMenuBarView.h"
#include "RAMCore/RAMMetricsSource.h"
#include "Support/TestEnvironment.h"

#include <GaugeKit/UsageBar.h>
#include <QCoreApplication>
#include <QLabel>
#include <gtest/gtest.h>

namespace velto {
namespace {

using test::kLoadOrange;
using test::kLoadRed;
using test::render;

// A source that shows whatever sizes a test asks for. Sizes in whole 64 KiB give exact
// pages at every page size up to that.
struct FakeRAM {
    // Declared before source so the folder exists when the source's initializer asks for it, since
    // members start in declaration order.
    test::FixtureRoot root;
    std::shared_ptr<RAMMetricsSource> source = std::make_shared<RAMMetricsSource>(root.folder());

    void show(const test::MemInfoKiB& kib) {
        root.write(QStringLiteral("proc/meminfo"), test::memInfo(kib));
        // start reads the file at once, so each call publishes the new sizes without waiting on
        // the hour-long timer.
        source->start(3600);
        QCoreApplication::processEvents(); // views redraw on the next turn of the loop
    }
};

// A missing label yields a "<no name>" text, so the check fails with a message instead of
// dereferencing null.
QString text(const QWidget& view, const QString& name) {
    const auto* label = view.findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("<no %1>").arg(name);
}

TEST(RAMMenuBarViewTest, ReadingAndLoadColour) {
    FakeRAM ram;
    RAMMenuBarView view(ram.source);
    const auto* value = view.findChild<QLabel*>(QStringLiteral("value"));
    const QColor primary = view.palette().color(QPalette::WindowText);
    EXPECT_EQ(value->text(), QStringLiteral("  0%")) << "before any snapshot";

    const struct {
        test::MemInfoKiB kib;
        const char* text;
        QColor color;
    } cases[] = {
        {{.total = 64000, .free = 32000, .available = 64000}, "  0%", primary},
        // 0.746, then 0.896
        {{.total = 64000, .available = 16256, .wired = 6400, .zswap = 2944}, " 75%", primary},
        {{.total = 64000, .available = 6656}, " 90%", kLoadOrange},
        {{.total = 64000}, "100%", kLoadRed},
    };
    // Used is total - available. 47744 of 64000 KiB is 74.6%, shown as 75% in the primary colour;
    // 57344 is 89.6%, shown as 90% in orange.
    for (const auto& c : cases) {
        ram.show(c.kib);
        EXPECT_EQ(value->text(), QLatin1String(c.text)) << c.text;
        EXPECT_EQ(value->palette().color(QPalette::WindowText), c.color) << c.text;
    }
    render(view, "ram-menubar-full.png");
    // 26880 of 64000 KiB in use is 42%, for the ordinary picture.
    ram.show({.total = 64000, .available = 37120});
    render(view, "ram-menubar.png");
}

TEST(RAMDetailViewTest, WaitingThenTheUsedShareAndFiveSizes) {
    FakeRAM ram;
    RAMDetailView view(ram.source);
    EXPECT_EQ(view.width(), 260);
    const auto* waiting = view.findChild<QLabel*>(QStringLiteral("waiting"));
    EXPECT_TRUE(waiting->isVisibleTo(&view));
    render(view, "ram-detail-waiting.png");

    // 16 GiB with 4 available, so 12 in use: the bar and the line agree.
    constexpr std::uint64_t GiB = 1 << 20; // in KiB
    // Positional fields are total 16 GiB, free 1, available 4, wired 2 and zswap 1. Active is 12
    // used minus 2 wired and 1 compressed, so 9; inactive is available minus free, so 3.
    ram.show({16 * GiB, GiB, 4 * GiB, 2 * GiB, GiB});
    EXPECT_FALSE(waiting->isVisibleTo(&view));
    const auto* bar = view.findChild<UsageBar*>(QStringLiteral("bar"));
    EXPECT_DOUBLE_EQ(bar->value(), 0.75);
    // At exactly 0.75 the bar turns orange, whereas the menu bar kept the primary colour at 74.6%.
    EXPECT_EQ(bar->tint(), kLoadOrange);
    EXPECT_EQ(text(view, QStringLiteral("used")), QStringLiteral("Used  75%"));
    render(view, "ram-detail.png");
    const std::pair<const char*, const char*> rows[] = {{"wired", "2 GiB"},
                                                        {"active", "9 GiB"},
                                                        {"inactive", "3 GiB"},
                                                        {"compressed", "1 GiB"},
                                                        {"free", "1 GiB"}};
    for (const auto& [name, bytes] : rows) {
        const auto* row = view.findChild<QWidget*>(QLatin1String(name));
        ASSERT_NE(row, nullptr) << name;
        const auto* caption = row->findChild<QLabel*>(QStringLiteral("caption"));
        const auto* value = row->findChild<QLabel*>(QStringLiteral("value"));
        EXPECT_EQ(caption->text().toLower(), QLatin1String(name));
        EXPECT_EQ(value->text(), QLatin1String(bytes)) << name;
        // Captions on the leading edge, sizes on the trailing edge, inside the 12 inset.
        EXPECT_EQ(caption->mapTo(&view, QPoint(0, 0)).x(), 12) << name;
        EXPECT_EQ(value->mapTo(&view, QPoint(value->width(), 0)).x(), 260 - 12) << name;
    }

    // With a zero total the used share is 0 whatever is wired, and 64 KiB free is shown in KiB
    // rather than GiB.
    ram.show({.total = 0, .free = 64, .wired = 900});
    EXPECT_EQ(bar->value(), 0.0);
    EXPECT_EQ(bar->tint(), view.palette().color(QPalette::WindowText));
    EXPECT_EQ(text(view, QStringLiteral("used")), QStringLiteral("Used  0%"));
    EXPECT_EQ(text(*view.findChild<QWidget*>(QStringLiteral("free")), QStringLiteral("value")),
              QStringLiteral("64 KiB"));
    render(view, "ram-detail-no-total.png");
}

} // namespace
} // namespace velto
