#include "CodeSigning/DisplayText.h"

#include <QChar>

namespace velto::platform::DisplayText {

bool needsEscape(char32_t codePoint) {
    if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0))
        return true;
    // Unpaired surrogates reach here as themselves.
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF)
        return true;
    switch (codePoint) {
    case 0x00AD: // soft hyphen
    case 0x034F: // combining grapheme joiner
    case 0x061C: // Arabic letter mark
    case 0x115F: // Hangul fillers
    case 0x1160:
    case 0x3164:
    case 0xFFA0:
    case 0x180E: // Mongolian vowel separator
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
    case 0xFEFF: // zero-width no-break space
        return true;
    default:
        break;
    }
    // Zero-width space, joiners, LRM/RLM, embeddings and overrides (202A-202E),
    // word joiner and invisible operators, isolates (2066-2069), deprecated
    // format controls (206A-206F), interlinear annotations, variation selectors
    // and tags: all invisible, some reorder what follows.
    if ((codePoint >= 0x200B && codePoint <= 0x200F) ||
        (codePoint >= 0x202A && codePoint <= 0x202E) ||
        (codePoint >= 0x2060 && codePoint <= 0x206F) ||
        (codePoint >= 0xFFF9 && codePoint <= 0xFFFB) ||
        (codePoint >= 0xFE00 && codePoint <= 0xFE0F) ||
        (codePoint >= 0xE0000 && codePoint <= 0xE0FFF))
        return true;
    // Whatever else Unicode classes as an invisible format character.
    return QChar::category(codePoint) == QChar::Other_Format;
}

QString escaped(const QString& text, int maxLength) {
    if (maxLength < 1)
        return QString();
    QString out;
    out.reserve(std::min<qsizetype>(text.size(), maxLength));
    bool cut = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t codePoint = text.at(i).unicode();
        qsizetype units = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() &&
            text.at(i + 1).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            units = 2;
        }
        QString piece = needsEscape(codePoint)
                            ? QStringLiteral("\\u{%1}").arg(static_cast<uint>(codePoint), 4, 16,
                                                            QLatin1Char('0'))
                            : text.mid(i, units);
        i += units - 1;
        // One place is kept for the ellipsis while more text follows.
        const bool isLast = i + 1 >= text.size();
        const qsizetype room = maxLength - out.size() - (isLast ? 0 : 1);
        if (piece.size() > room) {
            cut = true;
            break;
        }
        out += piece;
    }
    if (cut)
        out += QChar(0x2026);
    return out;
}

QString shortFingerprint(const QString& sha256Hex) {
    const QString digits = sha256Hex.left(16).toLower();
    QString grouped;
    for (qsizetype i = 0; i < digits.size(); i += 4) {
        if (!grouped.isEmpty())
            grouped += QLatin1Char(' ');
        grouped += digits.mid(i, 4);
    }
    return grouped;
}

} // namespace velto::platform::DisplayText
