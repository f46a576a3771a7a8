/*
 * Tests HistoryChart by grabbing its rendered image and scanning pixel columns for the
 * highlight-coloured line. The checks cover the line's height against sample values in a 600 s
 * window, the break at gaps, a scale maximum, and painting stopping while hidden. The fixture
 * drives a fake clock that ReadingRecorder reads and sets the cpu gauge's reading, processing
 * events after each step. paintedTexts() reports the figures the chart last drew.
 */
#include "Readings/HistoryChart.h"

#include "ReadingGauges.h"
#include "Readings/ReadingRecorder.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>

namespace velto {
namespace {

using test::reading;
using test::readingGauge;

// Counts the paint events a widget receives.
class PaintCounter final : public QObject {
public:
    // Filtering the widget's events lets every paint pass through eventFilter.
    explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false lets the paint go on, so counting leaves the drawing unchanged.
        return false;
    }
};

// The channel differences are summed and the sum must stay below 60, so antialiased pixels of the
// line still match; e.g. (0,120,215) against (10,125,200) sums to 30.
bool nearColour(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue()) <
           60;
}

// The top-most pixel of column @p x inside @p area that is drawn in the line's colour.
std::optional<int> lineRowAt(const QImage& image, int x, const QRectF& area, QColor line) {
    // Scans downward with both ends included, so the first match is the topmost line pixel.
    for (int y = int(area.top()); y <= int(area.bottom()); ++y) {
        if (nearColour(image.pixelColor(x, y), line))
            return y;
    }
    // No matching pixel in the column is how a gap shows up.
    return std::nullopt;
}

class HistoryChartTest : public testing::Test {
protected:
    // Following the gauge here means every later set() is recorded; the test stops if follow
    // fails.
    void SetUp() override { ASSERT_TRUE(recorder.follow(cpu)); }
    /// One sample of the headline at @p t seconds.
    void sample(double t, double value) {
        time = t;
        cpu->set(value);
        // Events are processed while time still holds t, so whatever the change notice queued runs
        // with that clock value.
        QCoreApplication::processEvents();
    }
    // Gives 121 samples, 5 s apart: 0.25 below t=300, NaN from 300 to 335, and 0.75 from 340 to
    // 600.
    void fillTenMinutes() {
        // A quarter for five minutes, not available for 40 s, then three quarters.
        for (int t = 0; t <= 600; t += 5)
            sample(t, t < 300 ? 0.25 : t < 340 ? std::nan("") : 0.75);
    }

    double time = 0.0;
    // The recorder's clock is the fixture's time field, so samples carry the t the test set.
    ReadingRecorder recorder{[this] { return time; }};
    std::shared_ptr<test::ReadingGauge> cpu =
        readingGauge("cpu", {reading("cpu.total", "CPU", 0), reading("cpu.core.0", "Core 1", 0)});
};

TEST_F(HistoryChartTest, DrawsTheGivenSamplesWhereTheirValuesPutThem) {
    fillTenMinutes();
    HistoryChart chart(recorder, QStringLiteral("cpu"));
    chart.resize(300, chart.sizeHint().height());
    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    const QImage image = chart.grab().toImage();
    const QRectF area = chart.plotArea();
    const QColor line = chart.palette().color(QPalette::Highlight);
    // Maps a time in the 0–600 s window to a pixel column; e.g. with left 10 and width 280, t=150
    // gives column 80.
    const auto column = [&](double t) { return int(area.left() + t / 600.0 * area.width()); };

    const auto quarter = lineRowAt(image, column(150), area, line);
    ASSERT_TRUE(quarter);
    EXPECT_NEAR(*quarter, area.bottom() - 0.25 * area.height(), 2.0);
    const auto threeQuarters = lineRowAt(image, column(480), area, line);
    ASSERT_TRUE(threeQuarters);
    EXPECT_NEAR(*threeQuarters, area.bottom() - 0.75 * area.height(), 2.0);
    // t=320 lies inside the NaN stretch.
    EXPECT_FALSE(lineRowAt(image, column(320), area, line)) << "no line across the gap";

    // The latest sample is 0.75, and the window spans 0.25 to 0.75.
    EXPECT_EQ(
        chart.paintedTexts(),
        (HistoryPlot::Texts{QStringLiteral("75%"), QStringLiteral("25%"), QStringLiteral("75%")}));

    // Ten minutes on, the first five have left the window and the line has moved left.
    for (int t = 605; t <= 900; t += 5)
        sample(t, 0.5);
    // Gives the chart time to repaint after the new samples.
    QTest::qWait(20);
    const QImage later = chart.grab().toImage();
    // The window is now 300–900 s, so this column stands for 300+500 = 800 s, where the value is
    // 0.5.
    const auto half = lineRowAt(later, column(500), area, line);
    ASSERT_TRUE(half);
    EXPECT_NEAR(*half, area.bottom() - 0.5 * area.height(), 2.0);
    // The window now holds only 0.75 and 0.5, and the latest is 0.5.
    EXPECT_EQ(
        chart.paintedTexts(),
        (HistoryPlot::Texts{QStringLiteral("50%"), QStringLiteral("50%"), QStringLiteral("75%")}));
}

TEST_F(HistoryChartTest, AScaleWithAMaximumPutsHalfOfItHalfWayUp) {
    const double gib = 1024.0 * 1024 * 1024;
    const auto ram =
        readingGauge("ram", {reading("ram.used", "Memory", 0, ReadingUnit::Bytes, 16 * gib)});
    ASSERT_TRUE(recorder.follow(ram));
    for (int t = 0; t <= 600; t += 10) {
        time = t;
        ram->set(t < 300 ? 4 * gib : 8 * gib);
        QCoreApplication::processEvents();
    }
    HistoryChart chart(recorder, QStringLiteral("ram"));
    chart.resize(300, chart.sizeHint().height());
    const QImage image = chart.grab().toImage();
    const QRectF area = chart.plotArea();
    const QColor line = chart.palette().color(QPalette::Highlight);
    // Three quarters across is t=450, where the value is 8 GiB.
    const auto row = lineRowAt(image, int(area.left() + 0.75 * area.width()), area, line);
    ASSERT_TRUE(row);
    // The line sits half-way up because the scale ends at the 16 GiB maximum, not at the window's
    // largest value of 8 GiB.
    EXPECT_NEAR(*row, area.bottom() - 0.5 * area.height(), 2.0) << "8 of 16 GiB, not of 8";
    EXPECT_EQ(chart.paintedTexts().current, QStringLiteral("8 GiB"));
}

TEST_F(HistoryChartTest, DrawsNothingWhileHiddenAndIsFreshWhenShown) {
    sample(0, 0.25);
    HistoryChart chart(recorder, QStringLiteral("cpu"));
    chart.resize(300, chart.sizeHint().height());
    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    // Waits for the first paint so the drawn text reflects the 0.25 sample.
    QTest::qWait(20);
    EXPECT_EQ(chart.paintedTexts().current, QStringLiteral("25%"));

    PaintCounter counter(chart);
    sample(5, 0.5);
    QTest::qWait(20);
    EXPECT_GE(counter.paints, 1) << "a shown chart follows its reading";

    chart.hide();
    QTest::qWait(20);
    // Resetting after the hide keeps paints caused by hiding out of the count.
    counter.paints = 0;
    // Integer division gives 0.1 up to 0.6 over 11 samples; with t=0 and t=5 that makes the 13
    // samples checked below.
    for (int t = 10; t <= 60; t += 5)
        sample(t, 0.1 * (t / 10));
    QTest::qWait(20);
    EXPECT_EQ(counter.paints, 0);
    // 50% is from the t=5 sample, the last one drawn before hiding.
    EXPECT_EQ(chart.paintedTexts().current, QStringLiteral("50%")) << "nothing drawn while hidden";
    EXPECT_EQ(recorder.history().ring(QStringLiteral("cpu.total"))->size(), 13u)
        << "but every sample recorded";

    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    QTest::qWait(20);
    EXPECT_GE(counter.paints, 1);
    // Once shown again, the chart draws the latest sample: t=60 gives 0.6.
    EXPECT_EQ(chart.paintedTexts().current, QStringLiteral("60%"));
}

} // namespace
} // namespace velto
