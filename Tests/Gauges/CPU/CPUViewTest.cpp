/*
 * Checks the CPU menu bar and detail views against a source fed with made-up proc/stat texts. Each
 * FakeCPU::show restarts the source and feeds two texts, so it makes exactly one snapshot whose
 * per-processor loads are the fractions asked for. It then pumps the event loop so the views
 * repaint. The tests find widgets by object name ("value", "total", "waiting", "icon" and "coreN"
 * rows), so those names are what they depend on. Each test also renders the view to an image file.
 */
#include "CPUCore/CPUDetailView.h"
#include "CPUCore/CPUMenuBarView.h"
#include "CPUCore/CPUMetricsSource.h"
#include "GaugeKit/UsageBar.h"
#include "Gauges/GaugeKit/FixtureRoot.h"
#include "Gauges/GaugeKit/ViewTestParts.h"
#include "ProcStatText.h"
#include "Support/TestEnvironment.h"

#include <QCoreApplication>
#include <QLabel>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace velto {
namespace {

using test::kLoadOrange;
using test::kLoadRed;
using test::render;

// A source that shows whatever fractions a test asks for.
struct FakeCPU {
    test::FixtureRoot root;
    std::shared_ptr<CPUMetricsSource> source = std::make_shared<CPUMetricsSource>(root.folder());

    void show(const std::vector<double>& fractions) {
        // Restarting makes the first of the two texts a baseline, so counters from an earlier show
        // never leak into this snapshot.
        source->start(3600);
        // readingsGiving yields an all-zero text and then one with round(fraction × 100000) user
        // ticks per processor; for example, 0.42 gives 42000 busy and 58000 idle.
        for (const std::string& text : test::readingsGiving(fractions)) {
            root.write(QStringLiteral("proc/stat"), text);
            source->tick();
        }
        QCoreApplication::processEvents(); // views redraw on the next turn of the loop
    }
};

QLabel* label(const QWidget& view, const QString& name) {
    auto* found = view.findChild<QLabel*>(name);
    // A missing child is reported with its name but still returned as null, so the caller's
    // dereference then fails the test.
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}

QColor textColor(const QLabel* label) {
    return label->palette().color(QPalette::WindowText);
}

QColor iconColor(const QLabel* icon) {
    const QImage image = icon->pixmap().toImage(); // the symbol's middle is a filled square
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

int rowCount(const QWidget& view) {
    // Counts only children named core followed by digits, so the other labels and bars are not
    // counted.
    return static_cast<int>(
        view.findChildren<QWidget*>(QRegularExpression(QStringLiteral("^core\\d+$"))).size());
}

QWidget& row(const QWidget& view, int index) {
    // Dereferences without a check, so callers assert the row count first.
    return *view.findChild<QWidget*>(QStringLiteral("core%1").arg(index));
}

TEST(CPUMenuBarViewTest, ReadingAndLoadColour) {
    FakeCPU cpu;
    CPUMenuBarView view(cpu.source);
    QLabel* value = label(view, QStringLiteral("value"));
    const QColor primary = view.palette().color(QPalette::WindowText);
    EXPECT_EQ(value->text(), QStringLiteral("  0%")) << "before any snapshot";
    EXPECT_EQ(textColor(value), primary);
    render(view, "cpu-menubar-waiting.png");

    // The frame width taken before any snapshot is the one every later reading must keep.
    const int width = value->width();
    // The text is the rounded percent, but the colour follows the unrounded fraction. 0.904 and
    // 0.896 both show " 90%", yet only the first is red. 0.75 is orange, while 0.7499, also shown
    // as " 75%", keeps the primary colour.
    const struct {
        double fraction;
        const char* text;
        QColor color;
    } cases[] = {{0.904, " 90%", kLoadRed},   {0.896, " 90%", kLoadOrange},
                 {0.75, " 75%", kLoadOrange}, {0.7499, " 75%", primary},
                 {1.0, "100%", kLoadRed},     {0.42, " 42%", primary}};
    for (const auto& c : cases) {
        // With two equal processors, the total that the menu bar shows equals the fraction itself.
        cpu.show({c.fraction, c.fraction});
        EXPECT_EQ(value->text(), QLatin1String(c.text)) << c.fraction;
        EXPECT_EQ(textColor(value), c.color) << c.fraction;
        EXPECT_EQ(iconColor(label(view, QStringLiteral("icon"))).rgb(), c.color.rgb());
        EXPECT_EQ(value->width(), width) << "the frame never changes width";
        // Even the widest text, "100%", must fit in the unchanged width.
        EXPECT_LE(value->fontMetrics().horizontalAdvance(value->text()), width);
        if (c.fraction == 1.0) {
            render(view, "cpu-menubar-full.png");
        }
    }
    EXPECT_GE(width, 30);
    render(view, "cpu-menubar.png");
}

TEST(CPUDetailViewTest, WaitingThenOneRowPerProcessor) {
    FakeCPU cpu;
    CPUDetailView view(cpu.source);
    EXPECT_EQ(view.width(), 260);
    EXPECT_EQ(label(view, QStringLiteral("title"))->text(), QStringLiteral("CPU"));
    QLabel* waiting = label(view, QStringLiteral("waiting"));
    QLabel* total = label(view, QStringLiteral("total"));
    // Before any snapshot, only the waiting label is shown and no core rows exist.
    EXPECT_TRUE(waiting->isVisibleTo(&view));
    EXPECT_EQ(waiting->text(), QString::fromUtf8("Waiting for data\xE2\x80\xA6"));
    EXPECT_FALSE(total->isVisibleTo(&view));
    EXPECT_EQ(rowCount(view), 0);
    render(view, "cpu-detail-waiting.png");

    const std::vector<double> loads{0.12, 0.935, 0.5, 0.0, 0.78, 0.333, 1.0, 0.05};
    cpu.show(loads);
    EXPECT_FALSE(waiting->isVisibleTo(&view));
    // Every processor has 100000 ticks, so the total is the mean: 3.718 / 8 = 0.46475, shown as
    // 46%.
    EXPECT_EQ(total->text(), QStringLiteral("Total  46%"));
    const QColor primary = view.palette().color(QPalette::WindowText);
    // 0.935 rounds up to 94% and 0.333 rounds down to 33%. The tints follow the same thresholds as
    // the menu bar: 0.935 and 1.0 are red, 0.78 is orange, and the rest are primary.
    const char* values[] = {" 12%", " 94%", " 50%", "  0%", " 78%", " 33%", "100%", "  5%"};
    const QColor tints[] = {primary,     kLoadRed, primary,  primary,
                            kLoadOrange, primary,  kLoadRed, primary};
    ASSERT_EQ(rowCount(view), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(label(row(view, i), QStringLiteral("label"))->text(),
                  QStringLiteral("Core %1").arg(i + 1));
        EXPECT_EQ(label(row(view, i), QStringLiteral("value"))->text(), QLatin1String(values[i]));
        // Each row holds one UsageBar whose value is the raw fraction, not the rounded percent.
        const auto* bar = row(view, i).findChild<UsageBar*>();
        EXPECT_DOUBLE_EQ(bar->value(), loads[static_cast<std::size_t>(i)]);
        EXPECT_EQ(bar->tint(), tints[i]) << i;
    }
    render(view, "cpu-detail.png");
}

TEST(CPUDetailViewTest, RowsFollowTheProcessorCountAtTheEnd) {
    FakeCPU cpu;
    CPUDetailView view(cpu.source);
    // Showing eight processors first means the later, smaller counts must remove rows, not only
    // add them.
    cpu.show(std::vector<double>(8, 0.25));
    cpu.show({0.1, 0.2, 0.3});
    ASSERT_EQ(rowCount(view), 3);
    EXPECT_EQ(label(row(view, 2), QStringLiteral("value"))->text(), QStringLiteral(" 30%"));
    cpu.show({0.1, 0.2, 0.3, 0.4, 0.5});
    ASSERT_EQ(rowCount(view), 5);
    EXPECT_EQ(label(row(view, 4), QStringLiteral("label"))->text(), QStringLiteral("Core 5"));

    // An empty list still makes a snapshot, so the waiting label stays hidden while the total
    // reads zero and every row is removed.
    cpu.show({});
    EXPECT_EQ(label(view, QStringLiteral("total"))->text(), QStringLiteral("Total  0%"));
    EXPECT_EQ(rowCount(view), 0);
    EXPECT_FALSE(label(view, QStringLiteral("waiting"))->isVisibleTo(&view));
}

} // namespace
} // namespace velto
