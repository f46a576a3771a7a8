/*
 * Decides whether a widget id is accepted, format first and then uniqueness against the ids
 * already handed out, and words the diagnostic ending for a refused id.
 */
#include "Plugins/WidgetIDRules.h"

#include <CodeSigning/DisplayText.h>
#include <algorithm>

namespace velto::WidgetIDRules {

bool isValid(const QString& id) {
    // size() counts UTF-16 units, so a 65-unit id is refused before any character is looked at.
    if (id.isEmpty() || id.size() > kMaxLength)
        return false;
    // Each UTF-16 unit is checked on its own, so uppercase letters, spaces and any non-ASCII
    // character fail. For example, "Clock" is invalid and "clock.v2" is valid.
    return std::all_of(id.cbegin(), id.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'.' || u == u'_' ||
               u == u'-';
    });
}

Verdict judge(const QString& id, const std::set<QString>& presented) {
    if (!isValid(id))
        return Verdict::Invalid;
    return presented.count(id) ? Verdict::Duplicate : Verdict::Accepted;
}

QString refusalEnding(const QString& id, Verdict verdict) {
    // Room for a valid id and a little more, so that a long one is recognisable.
    const QString shown = platform::DisplayText::escaped(id, kMaxLength + 16);
    switch (verdict) {
    case Verdict::Invalid:
        return QStringLiteral(": widget id \"%1\" is not 1 to 64 characters of a-z, 0-9, '.', '_' "
                              "or '-'")
            .arg(shown);
    case Verdict::Duplicate:
        return QStringLiteral(": widget id \"%1\" is already used by another widget").arg(shown);
    case Verdict::Accepted:
        break;
    }
    // Accepted has no refusal, so it gives an empty ending.
    return QString();
}

} // namespace velto::WidgetIDRules
