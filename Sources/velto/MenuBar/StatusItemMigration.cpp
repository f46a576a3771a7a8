/*
 * Removes, once, the stored status-item places keyed by default item names. run() skips everything
 * when the flag already reads true, passes every stored key through legacyKeys(), removes each
 * match and sets the flag only if every removal succeeded.
 */
#include "MenuBar/StatusItemMigration.h"

#include "Settings/SettingsKeys.h"
#include "Settings/SettingsRules.h"

#include <Storage/UserDefaults.h>

namespace velto::StatusItemMigration {

namespace {

// Any Unicode decimal digit, as a regular expression's \d matches, including
// those outside the basic plane.
qsizetype trailingDigitsStart(QStringView key) {
    // Walks back over the trailing digits: for "NSStatusItem Foo Item-12" it returns the index of
    // "1".
    qsizetype start = key.size();
    while (start > 0) {
        const QChar last = key[start - 1];
        // A digit outside the basic plane is a surrogate pair, checked and skipped as one.
        if (last.isLowSurrogate() && start > 1 && key[start - 2].isHighSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(key[start - 2], last);
            if (!QChar::isDigit(code))
                break;
            start -= 2;
        } else if (last.isDigit()) {
            start -= 1;
        } else {
            break;
        }
    }
    return start;
}

} // namespace

bool isLegacyKey(const QString& key) {
    if (!key.startsWith(QLatin1String("NSStatusItem ")))
        return false;
    const qsizetype digits = trailingDigitsStart(key);
    // A key with no trailing digit is not legacy.
    if (digits == key.size())
        return false;
    return QStringView(key).first(digits).endsWith(QLatin1String(" Item-"));
}

QStringList legacyKeys(const QStringList& keys) {
    QStringList legacy;
    for (const QString& key : keys) {
        if (isLegacyKey(key))
            legacy.append(key);
    }
    return legacy;
}

void run(platform::UserDefaults& defaults) {
    const QString flag = SettingsKeys::statusItemNamesMigrated();
    if (SettingsRules::objectAsBool(defaults.value(flag), false))
        return;
    bool removedAll = true;
    for (const QString& key : legacyKeys(defaults.dictionaryRepresentation().keys()))
        removedAll = defaults.removeValue(key) && removedAll;
    if (removedAll)
        defaults.setValue(flag, true);
}

} // namespace velto::StatusItemMigration
