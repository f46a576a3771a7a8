#include "Plugins/WidgetIDRules.h"

#include <CodeSigning/DisplayText.h>
#include <gtest/gtest.h>

using velto::platform::DisplayText::escaped;
using velto::platform::DisplayText::shortFingerprint;
using velto::WidgetIDRules::isValid;

TEST(DisplayText, EscapesWhatCouldBreakTheLineOrReorderOrHideText) {
    EXPECT_EQ(escaped(QStringLiteral("Jane Developer"), 80), QStringLiteral("Jane Developer"));
    // Control characters, DEL included, become lowercase four-digit escapes, so the text stays on
    // one line.
    EXPECT_EQ(escaped(QStringLiteral("a\nb\tc\x7f"), 80),
              QStringLiteral("a\\u{000a}b\\u{0009}c\\u{007f}"));
    // Overrides, embeddings, isolates, marks.
    EXPECT_EQ(escaped(QStringLiteral("x\u202Ey\u202Az\u2066w\u2069\u200Fv"), 80),
              QStringLiteral("x\\u{202e}y\\u{202a}z\\u{2066}w\\u{2069}\\u{200f}v"));
    // Zero-width and other invisible characters, and a tag character beyond the BMP.
    EXPECT_EQ(
        escaped(QStringLiteral("a\u200Bb\u200Dc\uFEFFd\u00ADe") + QString::fromUcs4(U"\U000E0041"),
                80),
        QStringLiteral("a\\u{200b}b\\u{200d}c\\u{feff}d\\u{00ad}e\\u{e0041}"));
    // Right-to-left letters themselves are a real name's, and stay.
    EXPECT_EQ(escaped(QStringLiteral("\u05D0\u05D1 \u0627"), 80),
              QStringLiteral("\u05D0\u05D1 \u0627"));
    // A lone surrogate is not a character.
    EXPECT_EQ(escaped(QString(QChar(0xD800)), 80), QStringLiteral("\\u{d800}"));
    // Astral characters that are visible stay whole.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    // A surrogate pair that forms a visible character is kept whole, unlike the lone surrogate
    // above.
    EXPECT_EQ(escaped(emoji, 80), emoji);
}

TEST(DisplayText, CutsToTheLengthWithAnEllipsisAndNeverSplitsAnEscape) {
    // 100 characters with a limit of 10: nine are kept and the ellipsis makes ten.
    EXPECT_EQ(escaped(QString(100, QLatin1Char('a')), 10),
              QString(9, QLatin1Char('a')) + QChar(0x2026));
    // At exactly the limit nothing is cut and no ellipsis is added.
    EXPECT_EQ(escaped(QString(10, QLatin1Char('a')), 10), QString(10, QLatin1Char('a')));
    // The override's escape is eight characters and does not fit after the six letters, so it is
    // dropped whole and the ellipsis follows.
    EXPECT_EQ(escaped(QStringLiteral("abcdef\u202Eghij"), 10),
              QStringLiteral("abcdef") + QChar(0x2026));
    EXPECT_EQ(escaped(QStringLiteral("abc"), 0), QString());
    // Each escape takes eight characters, so with a limit of 80 nine escapes fit in 72, and the
    // ellipsis makes 73.
    EXPECT_EQ(escaped(QString(300, QChar(0x202E)), 80).size(), 9 * 8 + 1)
        << "whole escapes of 8 characters, then the ellipsis";
}

TEST(DisplayText, ShowsTheFirstSixteenHexDigitsInGroups) {
    // Mixed-case input comes out lowercase, limited to the first sixteen digits, in four groups of
    // four.
    EXPECT_EQ(shortFingerprint(QStringLiteral(
                  "0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef")),
              QStringLiteral("0123 4567 89ab cdef"));
    EXPECT_EQ(shortFingerprint(QString()), QString());
}

TEST(WidgetIDRules, AcceptsOneToSixtyFourSafeCharacters) {
    for (const char* good : {"cpu", "a", "net.work_2-x", "0"})
        EXPECT_TRUE(isValid(QString::fromLatin1(good))) << good;
    // The bound of 64 is inclusive; 65 characters are refused.
    EXPECT_TRUE(isValid(QString(64, QLatin1Char('z'))));
    EXPECT_FALSE(isValid(QString(65, QLatin1Char('z'))));
    // Refused: empty, uppercase, a space, a newline, a slash, a comma, an equals sign and a
    // non-ASCII letter.
    for (const char* bad : {"", "CPU", "a b", "a\nb", "a/b", "a,b", "a=b", "\xc3\xa9"})
        EXPECT_FALSE(isValid(QString::fromUtf8(bad))) << bad;
    EXPECT_FALSE(isValid(QStringLiteral("a\u202Eb")));
}
