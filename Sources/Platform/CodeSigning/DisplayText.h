#pragma once

#include <QString>

namespace velto::platform {

/**
 * Text that comes from outside (certificate names, widget ids of third-party
 * plug-ins) made safe to show on one line among our own words.
 */
namespace DisplayText {

/// Identities longer than this many characters are cut.
inline constexpr int kMaxIdentityLength = 80;

/**
 * @p text with every character that could break the line or reorder or hide
 * the text around it shown as an escape "\u{XXXX}": control characters (line
 * breaks included), bidirectional embeddings, overrides, isolates and marks,
 * zero-width and other invisible format characters, line and paragraph
 * separators, and unpaired surrogates. The result is cut to @p maxLength
 * characters, escapes counted, with "…" as the last one when something was cut.
 */
QString escaped(const QString& text, int maxLength);

/// True for a character that escaped() would not show as it is.
bool needsEscape(char32_t codePoint);

/// The first 16 hex digits of a SHA-256 fingerprint, in four groups of four: "1a2b 3c4d 5e6f 7a8b".
QString shortFingerprint(const QString& sha256Hex);

} // namespace DisplayText
} // namespace velto::platform
