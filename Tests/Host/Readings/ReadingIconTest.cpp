/*
 * Checks the tray icon drawing in ReadingIcon: the short figure text, the level bar's share, the
 * accent, text and panel colours and their contrast, the image size at each size and pixel ratio,
 * the sparkline columns taken from a HistoryRing, and the face key that changes whenever the drawn
 * icon would. The helpers build IconInputs with no history, lay a drawn icon over its panel colour
 * as the tray shows it, and count text-coloured or accent pixels. This lets the assertions test
 * the image itself, not only the numbers behind it. The last test saves enlarged sheets of every
 * gauge and size for a person to look at.
 */
#include "Readings/ReadingIcon.h"

#include "Support/TestEnvironment.h"

#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

namespace velto {
namespace {

using ReadingIcon::IconInput;
using ReadingIcon::Panel;
using ReadingIcon::Shape;

// A quiet NaN serves both as a value that cannot be read and, as reading()'s default maximum, as a
// reading with no scale of its own.
const double nan = std::nan("");
// Binary steps, the same 1024 steps the text and level expectations below are written in.
const double kib = 1024.0;
const double mib = kib * 1024;

// The key and label stay fixed so that each case differs only in unit, value and maximum.
Reading reading(ReadingUnit unit, double value, double maximum = nan) {
    return Reading{QStringLiteral("x.value"), QStringLiteral("Value"), value, unit, maximum};
}

// No history, a zero clock, nothing prepared and an invalid QColor as level colour. Tests that
// need a sparkline or a raised level set those fields on the returned copy.
IconInput input(const QString& id, Reading headline, Panel panel = Panel::Dark,
                Shape shape = Shape::Square) {
    return IconInput{id, std::move(headline), nullptr, 0.0, panel, shape, std::nullopt, QColor()};
}

// The icon laid over the panel's colour, as a person sees it in the tray.
QImage onPanel(const QImage& icon, Panel panel) {
    // RGB32 has no alpha, so every shown pixel is opaque and can be compared exactly with the
    // panel, text or accent colour.
    QImage shown(icon.size(), QImage::Format_RGB32);
    shown.fill(ReadingIcon::panelColour(panel));
    QPainter painter(&shown);
    // The icon carries its device pixel ratio; resetting it to 1 makes drawImage place one icon
    // pixel on one shown pixel instead of shrinking the image to its logical size.
    QImage plain = icon;
    plain.setDevicePixelRatio(1.0);
    painter.drawImage(0, 0, plain);
    return shown;
}

// The four gauges of the combined item, which must also stand at least 60 degrees apart in hue.
const QStringList kGauges{"cpu", "ram", "gpu", "network"};

// RAM is 6.2 GiB of a 16 GiB maximum, so its bar has a scale; the network rate has none.
std::vector<IconInput> sampleGauges(Panel panel) {
    return {input("cpu", reading(ReadingUnit::Ratio, 0.42), panel),
            input("ram", reading(ReadingUnit::Bytes, 6.2 * 1024 * mib, 16 * 1024 * mib), panel),
            input("gpu", reading(ReadingUnit::Ratio, 0.07), panel),
            input("network", reading(ReadingUnit::BytesPerSecond, 1.5 * kib), panel)};
}

TEST(ReadingIconText, FiguresFitInFourGlyphsForEveryUnit) {
    using U = ReadingUnit;
    // A ratio is a whole percent without its sign, held to 0..100.
    EXPECT_EQ(ReadingIcon::compactText(reading(U::Ratio, 0.424)), "42");
    // Half a percent still shows as 1, not as 0.
    EXPECT_EQ(ReadingIcon::compactText(reading(U::Ratio, 0.005)), "1");
    // Ratios are clamped: 1.02 shows 100 and -0.1 shows 0.
    EXPECT_EQ(ReadingIcon::compactText(reading(U::Ratio, 1.02)), "100");
    EXPECT_EQ(ReadingIcon::compactText(reading(U::Ratio, -0.1)), "0");
    // Bytes and rates step by 1024, one decimal below ten, none above.
    EXPECT_EQ(ReadingIcon::compactText(reading(U::BytesPerSecond, 0)), "0");
    EXPECT_EQ(ReadingIcon::compactText(reading(U::BytesPerSecond, 512)), "512");
    // 1.5 KiB is below ten in its step, so it keeps one decimal; 2 KiB drops a ".0".
    EXPECT_EQ(ReadingIcon::compactText(reading(U::BytesPerSecond, 1.5 * kib)), "1.5K");
    EXPECT_EQ(ReadingIcon::compactText(reading(U::BytesPerSecond, 2 * kib)), "2K");
    // 12.3 MiB is ten or more in its step, so the decimal goes: 12M.
    EXPECT_EQ(ReadingIcon::compactText(reading(U::BytesPerSecond, 12.3 * mib)), "12M");
    // 7.75 GiB rounds to one decimal as 7.8; the brief form below rounds it whole to 8.
    EXPECT_EQ(ReadingIcon::compactText(reading(U::Bytes, 7.75 * 1024 * mib)), "7.8G");
    // The brief form drops the decimal.
    EXPECT_EQ(ReadingIcon::compactText(reading(U::Bytes, 7.75 * 1024 * mib), true), "8G");
    EXPECT_EQ(ReadingIcon::compactText(reading(U::BytesPerSecond, 512), true), "512");
    // Just under the next step would be four figures and a suffix: it takes the step.
    EXPECT_EQ(ReadingIcon::compactText(reading(U::Bytes, 1000 * kib)), "1M");
    // 999.4 KiB rounds to 999, which still fits, so it stays in K.
    EXPECT_EQ(ReadingIcon::compactText(reading(U::Bytes, 999.4 * kib)), "999K");
    // Huge values stay short.
    EXPECT_EQ(ReadingIcon::compactText(reading(U::Bytes, 3 * std::pow(1024.0, 6))), "3E");
    // Past the largest suffix the text stops growing and reads ">999Y".
    EXPECT_EQ(ReadingIcon::compactText(reading(U::Bytes, 1e300)), ">999Y");
    // Counts and revolutions per minute get the same one-decimal K form as bytes.
    EXPECT_EQ(ReadingIcon::compactText(reading(U::Count, 1234)), "1.2K");
    EXPECT_EQ(ReadingIcon::compactText(reading(U::RevolutionsPerMinute, 2400)), "2.4K");
    // Watts show no decimal: 12.5 rounds to 13.
    EXPECT_EQ(ReadingIcon::compactText(reading(U::Watts, 12.5)), "13");
    // Degrees round to whole figures and keep a minus sign, so -5 stays a figure.
    EXPECT_EQ(ReadingIcon::compactText(reading(U::DegreesCelsius, 47.4)), "47°");
    EXPECT_EQ(ReadingIcon::compactText(reading(U::DegreesCelsius, -5)), "-5°");
    EXPECT_EQ(ReadingIcon::compactText(reading(U::Seconds, 42)), "42s");
    // 185 s shows as whole minutes (3m), and 172800 s as 2d.
    EXPECT_EQ(ReadingIcon::compactText(reading(U::Seconds, 185)), "3m");
    EXPECT_EQ(ReadingIcon::compactText(reading(U::Seconds, 2 * 86400)), "2d");
    // What cannot be read, or cannot be, reads as a dash, never as figures.
    for (const U unit : {U::Ratio, U::Bytes, U::BytesPerSecond, U::DegreesCelsius, U::Seconds,
                         U::Count, U::Watts, U::RevolutionsPerMinute}) {
        // The dash is an em dash. NaN and infinity give it for every unit listed.
        EXPECT_EQ(ReadingIcon::compactText(reading(unit, nan)), "—");
        EXPECT_EQ(ReadingIcon::compactText(reading(unit, INFINITY)), "—");
    }
    // A negative rate gives the dash, while a negative temperature (above) reads as figures and a
    // negative ratio clamps to 0.
    EXPECT_EQ(ReadingIcon::compactText(reading(U::BytesPerSecond, -3)), "—");
}

TEST(ReadingIconText, TheBarFollowsTheShareOrTheMaximumOrTheRecentTop) {
    // The second argument is the recent top; a ratio ignores it and is its own share.
    EXPECT_DOUBLE_EQ(ReadingIcon::level(reading(ReadingUnit::Ratio, 0.25), nan), 0.25);
    // A ratio above 1 fills the bar and goes no further.
    EXPECT_DOUBLE_EQ(ReadingIcon::level(reading(ReadingUnit::Ratio, 1.4), nan), 1.0);
    // With a maximum the share is value over maximum: 4 of 16 is 0.25.
    EXPECT_DOUBLE_EQ(ReadingIcon::level(reading(ReadingUnit::Bytes, 4, 16), nan), 0.25);
    // With no maximum, the recent top sets the scale: 512 of 2048 is 0.25.
    EXPECT_DOUBLE_EQ(ReadingIcon::level(reading(ReadingUnit::BytesPerSecond, 512, nan), 2048),
                     0.25);
    // Without a scale a rate still moves the bar, a gigabit filling it.
    const double idle = ReadingIcon::level(reading(ReadingUnit::BytesPerSecond, 0), nan);
    // Only bounds are asserted: a MiB per second with no scale must land strictly between 0.3 and
    // full.
    const double busy = ReadingIcon::level(reading(ReadingUnit::BytesPerSecond, mib), nan);
    EXPECT_EQ(idle, 0.0);
    EXPECT_GT(busy, 0.3);
    EXPECT_LT(busy, 1.0);
    // A value that cannot be read gives NaN even with a recent top, which leaves the bar empty
    // (see bar(nan) below).
    EXPECT_TRUE(std::isnan(ReadingIcon::level(reading(ReadingUnit::Ratio, nan), 1.0)));
}

TEST(ReadingIconLook, EveryAccentStandsApartAndReadsOnBothPanels) {
    QStringList ids = kGauges;
    ids << "sensors"
        << "battery"
        << "disk";
    for (const QString& id : ids) {
        // The contrast floors are 2.5 against the dark panel and 2.0 against the light one.
        const QColor colour = ReadingIcon::accent(id);
        EXPECT_GE(ReadingIcon::contrast(colour, ReadingIcon::panelColour(Panel::Dark)), 2.5)
            << id.toStdString();
        EXPECT_GE(ReadingIcon::contrast(colour, ReadingIcon::panelColour(Panel::Light)), 2.0)
            << id.toStdString();
        EXPECT_EQ(ReadingIcon::accent(id), colour) << "an accent is the same each time";
    }
    for (int a = 0; a < kGauges.size(); ++a) {
        for (int b = a + 1; b < kGauges.size(); ++b) {
            const QColor x = ReadingIcon::accent(kGauges[a]);
            const QColor y = ReadingIcon::accent(kGauges[b]);
            // Hue distance wraps around the 360-degree circle, so hues 350 and 10 are 20 apart.
            const int hueDistance = std::abs(x.hslHue() - y.hslHue());
            EXPECT_GE(std::min(hueDistance, 360 - hueDistance), 60)
                << kGauges[a].toStdString() << " " << kGauges[b].toStdString();
        }
    }
    // sensors and battery are outside the hue check but must still differ.
    EXPECT_NE(ReadingIcon::accent("sensors"), ReadingIcon::accent("battery"));
    // The figures' colour must contrast at least 12 with its own panel, far above the accents'
    // floors.
    for (const Panel panel : {Panel::Dark, Panel::Light})
        EXPECT_GE(
            ReadingIcon::contrast(ReadingIcon::textColour(panel), ReadingIcon::panelColour(panel)),
            12.0);
}

TEST(ReadingIconLook, EverySizeYieldsExactlyThatManyPixels) {
    for (const int side : {16, 22, 24, 32}) {
        for (const qreal dpr : {1.0, 1.5, 2.0}) {
            const QSize square(side, side);
            const QImage icon =
                ReadingIcon::draw(input("cpu", reading(ReadingUnit::Ratio, 0.5)), square, dpr);
            // QSize times a real rounds each side, so 22 at 1.5 expects 33 by 33 pixels.
            EXPECT_EQ(icon.size(), square * dpr) << side << "@" << dpr;
            EXPECT_EQ(icon.devicePixelRatio(), dpr);
            // Integer arithmetic: 16 gives 40 and 22 gives 55, the strip size the sheet uses.
            const QSize wide(side * 5 / 2, side);
            EXPECT_EQ(ReadingIcon::draw(
                          input("cpu", reading(ReadingUnit::Ratio, 0.5), Panel::Dark, Shape::Wide),
                          wide, dpr)
                          .size(),
                      wide * dpr);
            // The combined item fills the same square as a single gauge.
            EXPECT_EQ(ReadingIcon::drawCombined(sampleGauges(Panel::Light), square, dpr).size(),
                      square * dpr);
        }
    }
}

// The pixels of @p shown that differ from the panel, split into those near the text's
// colour and all others.
struct Ink {
    // Counts pixels within contrast 1.5 of the text colour.
    int text = 0;
    // Starts at 21 and only falls; it stays at 21 when no text pixel is found.
    double worstTextContrast = 21.0;
};

// Only the first rows are scanned, so callers can leave out the bar along the bottom.
Ink textInk(const QImage& shown, Panel panel, int rows) {
    Ink ink;
    const QColor text = ReadingIcon::textColour(panel);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QColor pixel = shown.pixelColor(x, y);
            // Untouched panel pixels are neither text nor edge and are skipped.
            if (pixel == ReadingIcon::panelColour(panel))
                continue;
            // Antialiased edges fade into the panel; the strokes' cores carry the contrast.
            if (ReadingIcon::contrast(pixel, text) < 1.5) {
                ++ink.text;
                // The worst case is measured against the panel, since that is what the figures
                // must stand out from.
                ink.worstTextContrast =
                    std::min(ink.worstTextContrast,
                             ReadingIcon::contrast(pixel, ReadingIcon::panelColour(panel)));
            }
        }
    }
    return ink;
}

TEST(ReadingIconLook, FiguresStandOutFromDarkAndLightPanels) {
    for (const Panel panel : {Panel::Dark, Panel::Light}) {
        for (const int side : {16, 22, 24, 32}) {
            const QImage shown =
                onPanel(ReadingIcon::draw(input("ram", reading(ReadingUnit::Ratio, 0.88), panel),
                                          QSize(side, side), 1.0),
                        panel);
            // Figures live above the bar, which takes at most a fifth of the height.
            const Ink ink = textInk(shown, panel, side * 3 / 4);
            // At least one text pixel per pixel of side, for example 16 at 16 px.
            EXPECT_GE(ink.text, side) << side << " px: the figures are drawn in the text colour";
            // Each stroke's core must reach contrast 7 against the panel, at every size and on
            // both panels.
            EXPECT_GE(ink.worstTextContrast, 7.0) << side;
        }
    }
}

TEST(ReadingIconLook, ANumberThatCannotBeReadShowsOnlyADash) {
    const QSize size(22, 22);
    const QImage dash = onPanel(
        ReadingIcon::draw(input("gpu", reading(ReadingUnit::Ratio, nan)), size, 1.0), Panel::Dark);
    const QImage figures = onPanel(
        ReadingIcon::draw(input("gpu", reading(ReadingUnit::Ratio, 0.88)), size, 1.0), Panel::Dark);
    // Only rows 0 to 15 of 22 are counted, above the bar.
    const int dashInk = textInk(dash, Panel::Dark, 16).text;
    EXPECT_GT(dashInk, 0);
    // The dash must use under half the ink of "88", so a dash can't be mistaken for figures.
    EXPECT_LT(dashInk * 2, textInk(figures, Panel::Dark, 16).text);
}

// The length of the run of full-accent pixels from the left on row @p y.
int filledFromLeft(const QImage& shown, int y, QColor colour) {
    // Compares exactly, so antialiased bar ends don't count toward the run.
    int length = 0;
    while (length < shown.width() && shown.pixelColor(length, y) == colour)
        ++length;
    return length;
}

TEST(ReadingIconLook, TheLevelBarFillsAsFarAsTheValue) {
    for (const int side : {16, 32}) {
        const auto bar = [&](double value) {
            const QImage shown = onPanel(
                ReadingIcon::draw(input("cpu", reading(ReadingUnit::Ratio, value), Panel::Light),
                                  QSize(side, side), 1.0),
                Panel::Light);
            // The bottom row, side - 1, is where the bar lies.
            return filledFromLeft(shown, side - 1, ReadingIcon::accent("cpu"));
        };
        // At 16 px a quarter is 4 pixels, at 32 px it is 8.
        EXPECT_EQ(bar(0.25), side / 4);
        EXPECT_EQ(bar(0.75), side * 3 / 4);
        EXPECT_EQ(bar(1.0), side);
        // A NaN reading leaves no accent pixel on the bar row.
        EXPECT_EQ(bar(nan), 0);
    }
}

TEST(ReadingIconLook, TheSparklineRisesWithTheRecentValues) {
    // Fills 61 seconds with one constant value and counts accent pixels in column 16 of a 32 px
    // icon, which the sparkline crosses.
    const auto height = [](double value) {
        HistoryRing ring;
        for (int t = 0; t <= 60; ++t)
            ring.append({double(t), value});
        IconInput traced = input("network", reading(ReadingUnit::Ratio, value), Panel::Light);
        traced.history = &ring;
        traced.now = 60.0;
        const QImage shown = onPanel(ReadingIcon::draw(traced, QSize(32, 32), 1.0), Panel::Light);
        int filled = 0;
        for (int y = 0; y < 32; ++y)
            filled += shown.pixelColor(16, y) == ReadingIcon::accent("network");
        return filled;
    };
    EXPECT_GT(height(0.25), 0);
    // Three times the value must give at least twice the height, which allows for rounding at the
    // baseline.
    EXPECT_GE(height(0.75), height(0.25) * 2);
}

// The tray paints a large square at a scale, into part of a larger image; it must look as
// the icon drawn on an image of that pixel ratio, sparkline pixels and all.
TEST(ReadingIconLook, PaintedAtAScaleLooksAsDrawnAtThatPixelRatio) {
    // (t * 37 % 100) / 100 jumps about between 0 and 0.99, so the sparkline has uneven columns to
    // compare.
    HistoryRing ring;
    for (int t = 0; t <= 60; ++t)
        ring.append({double(t), (t * 37 % 100) / 100.0});
    IconInput traced = input("cpu", reading(ReadingUnit::Ratio, 0.37));
    traced.history = &ring;
    traced.now = 60.0;
    for (const qreal scale : {1.5, 2.0}) {
        QImage drawn = ReadingIcon::draw(traced, QSize(32, 32), scale);
        // Ratio 1 makes drawn a plain pixel grid, the same as painted, which has no ratio.
        drawn.setDevicePixelRatio(1.0);
        // Ten spare columns on the left; with the translate, paint must draw through the painter's
        // existing transform, not at the device origin.
        QImage painted(drawn.width() + 10, drawn.height(), QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::transparent);
        QPainter painter(&painted);
        painter.translate(10, 0);
        painter.scale(scale, scale);
        ReadingIcon::paint(painter, traced, QSize(32, 32));
        painter.end();
        // Only the translated region is compared; the spare columns are not checked.
        EXPECT_EQ(painted.copy(10, 0, drawn.width(), drawn.height()), drawn) << scale;

        QImage combined =
            ReadingIcon::drawCombined(sampleGauges(Panel::Dark), QSize(24, 24), scale);
        combined.setDevicePixelRatio(1.0);
        QImage paintedCombined(combined.size(), QImage::Format_ARGB32_Premultiplied);
        paintedCombined.fill(Qt::transparent);
        QPainter combinedPainter(&paintedCombined);
        combinedPainter.scale(scale, scale);
        // The combined item is checked at the origin under the same scale.
        ReadingIcon::paintCombined(combinedPainter, sampleGauges(Panel::Dark), QSize(24, 24));
        combinedPainter.end();
        EXPECT_EQ(paintedCombined, combined) << scale;
    }
}

TEST(ReadingIconLook, TheCombinedItemShowsEachGaugeInItsAccent) {
    for (const int side : {16, 22, 24, 32}) {
        const QImage shown =
            onPanel(ReadingIcon::drawCombined(sampleGauges(Panel::Dark), QSize(side, side), 1.0),
                    Panel::Dark);
        for (const QString& id : kGauges) {
            // The faded form of an accent: the accent at 35 percent alpha, blended over the dark
            // panel by QPainter, so it matches a blended pixel exactly.
            const QColor faded = [&] {
                QImage probe(1, 1, QImage::Format_RGB32);
                probe.fill(ReadingIcon::panelColour(Panel::Dark));
                QPainter painter(&probe);
                QColor colour = ReadingIcon::accent(id);
                colour.setAlphaF(0.35f);
                painter.fillRect(0, 0, 1, 1, colour);
                return probe.pixelColor(0, 0);
            }();
            int found = 0;
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    found += shown.pixelColor(x, y) == ReadingIcon::accent(id) ||
                             shown.pixelColor(x, y) == faded;
            // At least half a side's worth of pixels per gauge, full or faded, for example 8 at 16
            // px.
            EXPECT_GE(found, side / 2) << id.toStdString() << " at " << side;
        }
        const Ink ink = textInk(shown, Panel::Dark, side);
        // The combined item draws figures only from 24 px; below that it draws bars alone and has
        // no text-coloured pixel.
        if (side >= 24)
            EXPECT_GE(ink.text, side) << "figures at " << side;
        else
            EXPECT_EQ(ink.text, 0) << "bars only at " << side;
    }
}

TEST(ReadingIconFace, SparklineColumnsHoldEachStretchsHighestValueOnAFixedClock) {
    // Even seconds hold 0.6 and odd ones 0.2, with a gap at 50 s.
    HistoryRing ring;
    for (int t = 0; t <= 60; ++t)
        ring.append({double(t), t == 50 ? nan : (t % 2 ? 0.2 : 0.6)});
    IconInput traced = input("cpu", reading(ReadingUnit::Ratio, 0.6));
    traced.history = &ring;
    // 60.5 lies inside the newest stretch, 60 to 62 s.
    traced.now = 60.5;
    const std::vector<double> columns = ReadingIcon::sparkline(traced);
    ASSERT_EQ(columns.size(), std::size_t(ReadingIcon::kSparklineColumns));
    // Columns are two seconds each, the newest from 60 s: each holds a 0.2 and a 0.6 and
    // the highest shows, but for the one whose 0.6 was a gap.
    for (std::size_t i = 0; i < columns.size(); ++i)
        EXPECT_NEAR(columns[i], i == 24 ? 0.2 : 0.6, 0.5 / ReadingIcon::kLevelSteps) << i;
    // A stretch with only a gap is a gap; one with a value beside a gap keeps the value.
    HistoryRing gappy;
    // With now still 60.5, the stretch 56 to 58 s holds only gaps and 58 to 60 s holds a gap and
    // 0.5.
    gappy.append({56.0, nan});
    gappy.append({57.0, nan});
    gappy.append({58.0, nan});
    gappy.append({59.0, 0.5});
    traced.history = &gappy;
    const std::vector<double> gaps = ReadingIcon::sparkline(traced);
    // Counting from the end: the newest column covers 60 to 62 s and holds nothing here, so the
    // third from the end is 56 to 58 s and the second is 58 to 60 s.
    EXPECT_TRUE(std::isnan(gaps[gaps.size() - 3]));
    EXPECT_NEAR(gaps[gaps.size() - 2], 0.5, 0.01);
    // The oldest column has no samples at all, which also reads as a gap.
    EXPECT_TRUE(std::isnan(gaps.front()));
    // Moving on within a stretch changes nothing; into the next one, every column moves.
    traced.history = &ring;
    // 61.9 is still in the 60 to 62 s stretch, so every column stays the same.
    traced.now = 61.9;
    EXPECT_EQ(ReadingIcon::sparkline(traced), columns);
    // At 62 s a new stretch starts with no samples, so the newest column is a gap.
    traced.now = 62.0;
    EXPECT_TRUE(std::isnan(ReadingIcon::sparkline(traced).back()));
    // Without a history there are no columns at all.
    EXPECT_TRUE(ReadingIcon::sparkline(input("cpu", reading(ReadingUnit::Ratio, 0.6))).empty());
}

TEST(ReadingIconFace, ChangesExactlyWithWhatTheIconShows) {
    HistoryRing ring;
    for (int t = 0; t <= 60; ++t)
        ring.append({double(t), 0.3});
    const auto faceOf = [&](double value, double now, Panel panel = Panel::Dark) {
        IconInput traced = input("cpu", reading(ReadingUnit::Ratio, value), panel);
        traced.history = &ring;
        traced.now = now;
        return ReadingIcon::face({traced});
    };
    // 0.421 and 0.418 both show 42, and 60.2 and 60.9 fall in the same two-second stretch.
    const QByteArray shown = faceOf(0.421, 60.2);
    // The same figures over the same columns: the same face, and the same icon.
    EXPECT_EQ(faceOf(0.418, 60.9), shown);
    IconInput a = input("cpu", reading(ReadingUnit::Ratio, 0.421));
    IconInput b = input("cpu", reading(ReadingUnit::Ratio, 0.418));
    a.history = b.history = &ring;
    a.now = 60.2;
    b.now = 60.9;
    for (const int side : {16, 32})
        EXPECT_EQ(ReadingIcon::draw(a, QSize(side, side), 1.0),
                  ReadingIcon::draw(b, QSize(side, side), 1.0));
    // Other figures, another panel, another gauge or a new column: another face.
    EXPECT_NE(faceOf(0.43, 60.2), shown);
    EXPECT_NE(faceOf(0.421, 60.2, Panel::Light), shown);
    // The 0.9 at 61 s joins the 60 to 62 s column, and 62 s starts another, so the columns change.
    ring.append({61.0, 0.9});
    EXPECT_NE(faceOf(0.421, 62.0), shown);
    IconInput other = input("ram", reading(ReadingUnit::Ratio, 0.421));
    // Same reading, different gauge id: the accent differs, so the face must too.
    EXPECT_NE(ReadingIcon::face({other}), ReadingIcon::face({input("cpu", other.headline)}));
    // The level bar without history counts as well.
    EXPECT_NE(ReadingIcon::face({input("ram", reading(ReadingUnit::Bytes, 1, 4))}),
              ReadingIcon::face({input("ram", reading(ReadingUnit::Bytes, 2, 4))}));
    // Each gauge of a combined item counts.
    EXPECT_NE(ReadingIcon::face(sampleGauges(Panel::Dark)),
              ReadingIcon::face({sampleGauges(Panel::Dark)[0]}));
}

TEST(ReadingIconLook, ARaisedReadingShowsItsFiguresInTheLevelsColour) {
    const QColor warning(0xf8, 0xe4, 0x5c);
    const auto count = [](const QImage& image, QColor colour) {
        int found = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                found += image.pixelColor(x, y) == colour;
        return found;
    };
    IconInput raised = input("cpu", reading(ReadingUnit::Ratio, 0.97));
    raised.levelColour = warning;
    const QImage normal =
        onPanel(ReadingIcon::draw(input("cpu", raised.headline), QSize(32, 32), 1.0), Panel::Dark);
    const QImage shown = onPanel(ReadingIcon::draw(raised, QSize(32, 32), 1.0), Panel::Dark);
    // The plain icon has none of this colour, so every such pixel in the raised one comes from the
    // level colour.
    EXPECT_EQ(count(normal, warning), 0);
    // At least one pixel per pixel of side, 32 here.
    EXPECT_GE(count(shown, warning), 32) << "the figures in the warning colour";
    // The face tells the level apart, so that the tray is told of the change.
    EXPECT_NE(ReadingIcon::face({raised}), ReadingIcon::face({input("cpu", raised.headline)}));
    // In a combined icon too small for figures, the gauge's bar takes the colour instead.
    std::vector<IconInput> gauges = sampleGauges(Panel::Dark);
    // At 16 px the combined item shows bars only, so only the bar can carry the colour; at least 4
    // pixels must.
    gauges[0].levelColour = warning;
    EXPECT_GE(
        count(onPanel(ReadingIcon::drawCombined(gauges, QSize(16, 16), 1.0), Panel::Dark), warning),
        4);
}

// Drawing at every size works its history out once; what it then draws is the same.
TEST(ReadingIconFace, APreparedInputLooksTheSameAsOneWorkedOutEachTime) {
    HistoryRing ring;
    // Rates that step by 1000 and repeat every 7 seconds give columns with different heights.
    for (int t = 0; t <= 60; ++t)
        ring.append({double(t), 1000.0 * (t % 7)});
    IconInput plain = input("network", reading(ReadingUnit::BytesPerSecond, 3000));
    plain.history = &ring;
    plain.now = 60.0;
    IconInput prepared = plain;
    // prepare works the sparkline out once and stores it in prepared, which draw, drawCombined and
    // face then use.
    ReadingIcon::prepare(prepared);
    ASSERT_TRUE(prepared.prepared.has_value());
    EXPECT_EQ(prepared.prepared->columns, ReadingIcon::sparkline(plain));
    EXPECT_EQ(ReadingIcon::face({prepared}), ReadingIcon::face({plain}));
    for (const int side : {16, 24, 32})
        EXPECT_EQ(ReadingIcon::draw(prepared, QSize(side, side), 1.0),
                  ReadingIcon::draw(plain, QSize(side, side), 1.0));
    // Two copies of the same prepared input also match in the combined item.
    EXPECT_EQ(ReadingIcon::drawCombined({prepared, prepared}, QSize(22, 22), 1.0),
              ReadingIcon::drawCombined({plain, plain}, QSize(22, 22), 1.0));
}

TEST(ReadingIconFace, ThePanelsLookFollowsWhatTheDesktopTells) {
    // A theme name marked dark with ":dark" or "-dark" gives Dark, whatever the desktop and third
    // argument say.
    EXPECT_EQ(ReadingIcon::panelOf(u"Adwaita:dark", u"XFCE", 240), Panel::Dark);
    EXPECT_EQ(ReadingIcon::panelOf(u"Adwaita-dark", u"", 240), Panel::Dark);
    EXPECT_EQ(ReadingIcon::panelOf(u"Adwaita", u"XFCE", 20), Panel::Light);
    // On KDE the third argument decides: 240 gives Light and 40 gives Dark.
    EXPECT_EQ(ReadingIcon::panelOf(u"", u"KDE", 240), Panel::Light);
    // A colon-separated desktop list in lower case still counts as KDE.
    EXPECT_EQ(ReadingIcon::panelOf(u"", u"ubuntu:kde", 40), Panel::Dark);
    // Elsewhere the application's palette says nothing of the panel: dark, as they ship.
    EXPECT_EQ(ReadingIcon::panelOf(u" ", u"XFCE", 240), Panel::Dark);
    EXPECT_EQ(ReadingIcon::panelOf(u"", u"GNOME", 240), Panel::Dark);
}

// A sheet for a person to look at: each gauge at every size on both panels, square and
// wide, then with a sparkline, then the combined item.
TEST(ReadingIconLook, RendersASheetOfEveryGaugeAndSize) {
    // Each icon is drawn at ratio 1 and then enlarged four times into the sheet.
    const int scale = 4; // enlarged pixel for pixel, so that each pixel can be seen
    const std::vector<int> sides{16, 22, 24, 32};
    HistoryRing ring;
    for (int t = 0; t <= 60; ++t)
        ring.append({double(t), t >= 40 && t < 44 ? nan : 0.5 + 0.4 * std::sin(t / 6.0)});
    // 760 holds one row: 4 px margin, four squares with 8 px gaps (408), the 55 by 22 strip (228)
    // and the traced 22 px icon (88), ending at 728. 1112 holds two panel bands of 552.
    QImage sheet(760, 1112, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    int y = 0;
    for (const Panel panel : {Panel::Dark, Panel::Light}) {
        // A band holds four gauge rows, each as tall as the enlarged 32 px icon plus an 8 px gap.
        const int bandHeight = 4 * (32 * scale + 8);
        painter.fillRect(0, y, sheet.width(), bandHeight + 8, ReadingIcon::panelColour(panel));
        int rowY = y + 4;
        for (int g = 0; g < 4; ++g) {
            IconInput one = sampleGauges(panel)[std::size_t(g)];
            int x = 4;
            for (const int side : sides) {
                const QImage icon = ReadingIcon::draw(one, QSize(side, side), 1.0);
                painter.drawImage(QRect(x, rowY, side * scale, side * scale), icon);
                x += side * scale + 8;
            }
            IconInput wide = one;
            wide.shape = Shape::Wide;
            const QImage strip = ReadingIcon::draw(wide, QSize(55, 22), 1.0);
            painter.drawImage(QRect(x, rowY, 55 * scale, 22 * scale), strip);
            x += 55 * scale + 8;
            IconInput traced = one;
            traced.history = &ring;
            traced.now = 60.0;
            // The same sine the ring holds at 60 s, so the figures agree with the newest sparkline
            // column.
            traced.headline.value = 0.5 + 0.4 * std::sin(10.0);
            traced.headline.unit = ReadingUnit::Ratio;
            traced.headline.maximum = nan;
            painter.drawImage(QRect(x, rowY, 22 * scale, 22 * scale),
                              ReadingIcon::draw(traced, QSize(22, 22), 1.0));
            rowY += 32 * scale + 8;
        }
        y += bandHeight + 8;
    }
    painter.end();
    // Fails only if the image can't be written; what it shows is for a person to judge.
    EXPECT_TRUE(sheet.save(test::renderPath("tray-reading-icons.png")));

    // Three sizes across (22, 24 and 32 px) and one row per panel, each cell sized for the
    // enlarged 32 px icon.
    QImage combined(3 * (32 * scale + 8) + 8, 2 * (32 * scale + 8) + 8, QImage::Format_RGB32);
    QPainter combinedPainter(&combined);
    int rowY = 4;
    for (const Panel panel : {Panel::Dark, Panel::Light}) {
        combinedPainter.fillRect(0, rowY - 4, combined.width(), 32 * scale + 8,
                                 ReadingIcon::panelColour(panel));
        int x = 4;
        for (const int side : {22, 24, 32}) {
            combinedPainter.drawImage(
                QRect(x, rowY, side * scale, side * scale),
                ReadingIcon::drawCombined(sampleGauges(panel), QSize(side, side), 1.0));
            x += side * scale + 8;
        }
        rowY += 32 * scale + 8;
    }
    combinedPainter.end();
    EXPECT_TRUE(combined.save(test::renderPath("tray-reading-icons-combined.png")));
}

} // namespace
} // namespace velto
