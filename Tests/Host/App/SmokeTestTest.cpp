/*
 * Pins down the command-line contract of the smoke-test mode. It covers which arguments count as
 * requesting it, how the seconds before exit are read from the first such argument, and that only
 * finite numbers in C-locale syntax are accepted. It also covers the exact text of the lines the
 * mode prints and the settings domain it uses. The widget list is sorted by Unicode code point,
 * and codePointLess is checked on its own for characters outside the Basic Multilingual Plane.
 */
#include "App/SmokeTest.h"

#include "App/TextOrder.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace velto;

namespace {

// The argument list always starts with an executable path, as a real one does, so the path
// position is also covered.
std::optional<double> secondsFor(const QStringList& arguments) {
    return SmokeTest::exitAfterSeconds(
        QStringList{QStringLiteral("/opt/velto.app/Contents/Linux/velto")} + arguments);
}

} // namespace

// The test matches a case-sensitive prefix of any argument, the first included. It needs the "=":
// a bare "--smoke-test-exit-after" does not request the mode.
TEST(SmokeTestOption, IsAPrefixOfAnyArgumentThePathIncluded) {
    EXPECT_TRUE(SmokeTest::isRequested({QStringLiteral("--smoke-test-exit-after=abc")}));
    EXPECT_TRUE(
        SmokeTest::isRequested({QStringLiteral("--smoke-test-exit-after=1"), QStringLiteral("x")}));
    EXPECT_FALSE(SmokeTest::isRequested(
        {QStringLiteral("velto"), QStringLiteral("--smoke-test-exit-after")}));
    EXPECT_FALSE(SmokeTest::isRequested({QStringLiteral("--SMOKE-TEST-EXIT-AFTER=1")}));
    EXPECT_FALSE(SmokeTest::isRequested({QStringLiteral("x--smoke-test-exit-after=1")}));
}

// Empty pieces between "=" signs are skipped and the pieces after the second are ignored. So "==3"
// gives 3 and "4=9" gives 4. Exponent and plus-sign forms parse, with "1e1" giving 10.
TEST(SmokeTestOption, TheValueIsTheSecondNonEmptyPiece) {
    EXPECT_EQ(secondsFor({QStringLiteral("--smoke-test-exit-after=2.5")}), 2.5);
    EXPECT_EQ(secondsFor({QStringLiteral("--smoke-test-exit-after==3")}), 3.0);
    EXPECT_EQ(secondsFor({QStringLiteral("--smoke-test-exit-after=4=9")}), 4.0);
    EXPECT_EQ(secondsFor({QStringLiteral("--smoke-test-exit-after=1e1")}), 10.0);
    EXPECT_EQ(secondsFor({QStringLiteral("--smoke-test-exit-after=+1")}), 1.0);
    // Only the first option counts.
    EXPECT_EQ(secondsFor({QStringLiteral("--smoke-test-exit-after=5"),
                          QStringLiteral("--smoke-test-exit-after=1")}),
              5.0);
    // The first occurrence decides even when it is unreadable; a valid later one does not rescue
    // it.
    EXPECT_EQ(secondsFor({QStringLiteral("--smoke-test-exit-after=x"),
                          QStringLiteral("--smoke-test-exit-after=1")}),
              std::nullopt);
}

// "1e999" overflows to infinity and is rejected like "inf" and "nan". A leading space, hex, a unit
// suffix or a comma decimal also yields nothing.
TEST(SmokeTestOption, AnythingButAFiniteNumberSchedulesNothing) {
    for (const char* argument : {"--smoke-test-exit-after=abc", "--smoke-test-exit-after=",
                                 "--smoke-test-exit-after===", "--smoke-test-exit-after=2s",
                                 "--smoke-test-exit-after=nan", "--smoke-test-exit-after=inf",
                                 "--smoke-test-exit-after=1e999", "--smoke-test-exit-after= 1",
                                 "--smoke-test-exit-after=0x10", "--smoke-test-exit-after=1,5"})
        EXPECT_EQ(secondsFor({QString::fromLatin1(argument)}), std::nullopt) << argument;
    // No option at all gives nullopt too.
    EXPECT_EQ(secondsFor({}), std::nullopt);
}

TEST(SmokeTestOption, TheDecimalPointDoesNotDependOnTheLocale) {
    const QLocale before;
    // German writes the decimal point as a comma. Both Qt's default locale and the C library's
    // LC_NUMERIC are switched, so neither can sway the parse.
    QLocale::setDefault(QLocale(QLocale::German));
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(secondsFor({QStringLiteral("--smoke-test-exit-after=0.25")}), 0.25);
    // The restore runs even if the check failed, because EXPECT_EQ does not return early.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(before);
}

// The sort is by code point, so "B" (U+0042) comes before "a" (U+0061). An empty list still prints
// the prefix with its trailing space.
TEST(SmokeTestLines, WidgetIdsAreSortedByCodePoint) {
    EXPECT_EQ(SmokeTest::loadedWidgetsLine({}), QStringLiteral("SMOKE_TEST_LOADED_WIDGET_IDS: "));
    EXPECT_EQ(SmokeTest::loadedWidgetsLine({QStringLiteral("ram"), QStringLiteral("cpu"),
                                            QStringLiteral("network"), QStringLiteral("gpu")}),
              QStringLiteral("SMOKE_TEST_LOADED_WIDGET_IDS: cpu,gpu,network,ram"));
    EXPECT_EQ(SmokeTest::loadedWidgetsLine(
                  {QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("a")}),
              QStringLiteral("SMOKE_TEST_LOADED_WIDGET_IDS: B,a,b"));
    EXPECT_EQ(SmokeTest::diagnosticLine(QStringLiteral("Skipped A.bundle: x")),
              QStringLiteral("SMOKE_TEST_DIAGNOSTIC: Skipped A.bundle: x"));
    EXPECT_EQ(SmokeTest::defaultsDomain(QStringLiteral("org.velto.velto")),
              QStringLiteral("org.velto.velto.smoke-test"));
}

// In UTF-16 the emoji starts with the surrogate 0xD83D, which is below 0xE000. A plain code-unit
// comparison would therefore put it first, while code-point order puts U+1F600 after U+E000.
TEST(CodePointOrder, PutsCharactersBeyondTheBasicPlaneLast) {
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    const QString privateUse = QString::fromUcs4(U"\uE000");
    EXPECT_TRUE(codePointLess(privateUse, emoji));
    EXPECT_FALSE(codePointLess(emoji, privateUse));
    // A proper prefix sorts first, and a string is never less than itself.
    EXPECT_TRUE(codePointLess(QStringLiteral("A"), QStringLiteral("AB")));
    EXPECT_FALSE(codePointLess(QStringLiteral("A"), QStringLiteral("A")));
}
