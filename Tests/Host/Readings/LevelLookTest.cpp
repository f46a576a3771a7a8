/*
 * Checks LevelLook's warning and critical colours for each desktop session and panel shade. It
 * also covers how a KDE colour scheme's text is read, how a colour is adjusted to meet the
 * contrast floor and how a background is classed as a light or dark panel. The last tests cover
 * the "since" text and turning a monotonic moment into wall time.
 */
#include "Readings/LevelLook.h"

#include <QTimeZone>
#include <cmath>
#include <gtest/gtest.h>

namespace velto {
namespace {

using ReadingIcon::Panel;

TEST(LevelLookColours, EveryDesktopsColoursReadOnDarkAndLightPanels) {
    // A colour scheme may pick a neutral as pale as the light panel itself.
    const QString paleScheme = QStringLiteral("[Colors:Window]\n"
                                              "ForegroundNeutral=250,240,200\n"
                                              "ForegroundNegative=40,10,10\n");
    // An empty kdeGlobals means no scheme text is given for that session.
    struct Desktop {
        const char* name;
        QString kdeGlobals;
    };
    const Desktop desktops[] = {
        {"GNOME", {}}, {"XFCE", {}}, {"KDE", {}}, {"KDE", paleScheme}, {"X-Cinnamon", {}}};
    for (const Desktop& desktop : desktops) {
        for (const Panel panel : {Panel::Dark, Panel::Light}) {
            const LevelLook::Colours colours =
                LevelLook::coloursOf(QString::fromLatin1(desktop.name), desktop.kdeGlobals, panel);
            for (const QColor& colour : {colours.warning, colours.critical}) {
                // Stops before contrast is measured on an invalid colour.
                ASSERT_TRUE(colour.isValid()) << desktop.name;
                EXPECT_GE(ReadingIcon::contrast(colour, ReadingIcon::panelColour(panel)),
                          LevelLook::kLeastContrast)
                    << desktop.name << " " << colour.name().toStdString();
            }
            EXPECT_NE(colours.warning, colours.critical) << desktop.name;
            // Warning is yellow to orange, critical red.
            const int warningHue = colours.warning.toHsl().hslHue();
            const int criticalHue = colours.critical.toHsl().hslHue();
            EXPECT_TRUE(warningHue >= 20 && warningHue <= 70) << desktop.name << " " << warningHue;
            EXPECT_TRUE(criticalHue < 20 || criticalHue > 330)
                << desktop.name << " " << criticalHue;
        }
    }
}

TEST(LevelLookColours, KdeTakesTheWindowColoursOfItsSchemeAndBreezesWhereItSaysNothing) {
    // Only the Window group should count. Its negative has spaces around '=' and the commas, and
    // its neutral has 300, which is outside 0–255. The View and General entries are decoys.
    const QString scheme = QStringLiteral("[Colors:View]\n"
                                          "ForegroundNeutral=1,2,3\n"
                                          "[Colors:Window]\n"
                                          "ForegroundNegative = 200, 30, 40\n"
                                          "ForegroundNeutral=300,0,0\n"
                                          "[General]\n"
                                          "ForegroundNeutral=9,9,9\n");
    // The session string "ubuntu:KDE" is expected to be treated as KDE.
    const LevelLook::Colours kde = LevelLook::coloursOf(u"ubuntu:KDE", scheme, Panel::Dark);
    // The window group's negative, made to read on the dark panel; its neutral is no
    // colour, so Breeze's stands.
    EXPECT_EQ(kde.critical.toHsl().hslHue(), QColor(200, 30, 40).toHsl().hslHue());
    const LevelLook::Colours breeze = LevelLook::coloursOf(u"KDE", QString(), Panel::Dark);
    EXPECT_EQ(kde.warning, breeze.warning);
    // Not a KDE session: the scheme is not asked.
    EXPECT_EQ(LevelLook::coloursOf(u"GNOME", scheme, Panel::Dark).critical,
              LevelLook::coloursOf(u"GNOME", QString(), Panel::Dark).critical);
    // Normal has no colour, so an invalid QColor is returned.
    EXPECT_FALSE(LevelLook::colour(kde, AlertLevel::Normal).isValid());
    EXPECT_EQ(LevelLook::colour(kde, AlertLevel::Warning), kde.warning);
    EXPECT_EQ(LevelLook::colour(kde, AlertLevel::Critical), kde.critical);
}

TEST(LevelLookColours, AReadableColourIsLeftAsItIs) {
    const QColor red(0xc0, 0x1c, 0x28);
    // The red already meets the contrast floor on white, so it comes back unchanged.
    EXPECT_EQ(LevelLook::readableOn(red, Qt::white), red);
    // Pale yellow on white fails the contrast floor and must be adjusted until it meets it.
    const QColor fixed = LevelLook::readableOn(QColor(0xff, 0xff, 0x80), Qt::white);
    EXPECT_GE(ReadingIcon::contrast(fixed, Qt::white), LevelLook::kLeastContrast);
    EXPECT_EQ(LevelLook::backgroundOf(QColor(0xef, 0xef, 0xef)), Panel::Light);
    EXPECT_EQ(LevelLook::backgroundOf(QColor(0x30, 0x30, 0x30)), Panel::Dark);
}

TEST(LevelLookSince, SaysTheLevelAndTheTimeWithTheDateOnlyOnAnotherDay) {
    const QLocale c = QLocale::c();
    // The C locale fixes the month and time formats the strings expect.
    const QDateTime now(QDate(2026, 12, 13), QTime(15, 10), Qt::UTC);
    // 38 minutes earlier is 14:32 on the same day, so only the time is shown.
    EXPECT_EQ(LevelLook::sinceText(AlertLevel::Warning, now.addSecs(-38 * 60), now, c),
              QStringLiteral("Warning since 14:32"));
    // 16 hours earlier is 23:10 on the previous day, so the date is added.
    EXPECT_EQ(LevelLook::sinceText(AlertLevel::Critical, now.addSecs(-16 * 3600), now, c),
              QStringLiteral("Critical since Dec 12, 23:10"));
    EXPECT_TRUE(LevelLook::sinceText(AlertLevel::Normal, now, now, c).isEmpty());
    // An invalid starting moment yields empty text.
    EXPECT_TRUE(LevelLook::sinceText(AlertLevel::Warning, QDateTime(), now, c).isEmpty());
}

TEST(LevelLookSince, AMonotonicMomentBecomesTheWallTimeAsLongAgo) {
    const QDateTime now(QDate(2026, 12, 13), QTime(15, 10), Qt::UTC);
    // The moment is 1000 s and the monotonic now is 1120.5 s, so it was 120.5 s ago: now minus
    // 120500 ms.
    EXPECT_EQ(LevelLook::wallTime(1000.0, 1120.5, now), now.addMSecs(-120500));
    // A moment the monotonic clock has not reached is now, never the future.
    EXPECT_EQ(LevelLook::wallTime(1200.0, 1120.0, now), now);
    // A NaN moment gives an invalid QDateTime.
    EXPECT_FALSE(LevelLook::wallTime(std::nan(""), 1120.0, now).isValid());
}

} // namespace
} // namespace velto
