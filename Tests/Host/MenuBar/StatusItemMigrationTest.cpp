/*
 * Tests the fixed status item names and a one-time migration that deletes legacy status item
 * entries from a user defaults domain. The key tests decide what counts as legacy from the key
 * text alone. The run tests seed a fresh domain, call run, and compare the whole stored
 * dictionary, so any key left behind or added fails the test. After a run the domain holds a flag
 * key, and a later run leaves newly added legacy entries in place.
 */
#include "MenuBar/StatusItemMigration.h"

#include "MenuBar/StatusItemNames.h"
#include "Support/TestEnvironment.h"

#include <QJsonObject>
#include <Storage/UserDefaults.h>
#include <gtest/gtest.h>
#include <memory>

using namespace velto;
using velto::platform::UserDefaults;

namespace {

// The key that run writes once it is done; the tests look for it in the stored dictionary and
// preset it to see which values stop a second migration.
const QString kFlag = QStringLiteral("statusItemNamesMigrated");

// Each call makes a domain in a new temporary folder, so one test never sees values another test
// stored.
std::unique_ptr<UserDefaults> freshDomain() {
    return std::make_unique<UserDefaults>(QStringLiteral("org.velto.velto"),
                                          test::makeTempFolder());
}

} // namespace

TEST(StatusItemNamesTest, NamesAreFixedAndTakeTheIdVerbatim) {
    EXPECT_EQ(StatusItemNames::widget(QStringLiteral("cpu")), QStringLiteral("velto.widget.cpu"));
    // An id with dots and a blank is appended after "velto.widget." unchanged, with no escaping.
    EXPECT_EQ(StatusItemNames::widget(QStringLiteral("my.gauge two")),
              QStringLiteral("velto.widget.my.gauge two"));
    EXPECT_EQ(StatusItemNames::compact(), QStringLiteral("velto.compact"));
    EXPECT_EQ(StatusItemNames::settings(), QStringLiteral("velto.settings"));
}

TEST(StatusItemMigrationKeys, OnlyDefaultItemNamesAreLegacy) {
    const QStringList keys{
        QStringLiteral("NSStatusItem Preferred Position Item-0"),
        QStringLiteral("NSStatusItem Visible Item-12"),
        QStringLiteral("NSStatusItem Preferred Position velto.widget.cpu"),
        QStringLiteral("NSStatusItem Preferred Position Item-"),
        QStringLiteral("NSStatusItem Visible Item-3a"),
        QStringLiteral("NSStatusItemVisible Item-3"),
    };
    // Only the first two keys end in "Item-" and digits. A named item, "Item-" with no digits, a
    // letter after the digits and a missing blank after "NSStatusItem" are all rejected, and the
    // input order is kept.
    EXPECT_EQ(StatusItemMigration::legacyKeys(keys), keys.first(2));

    // The blank after the prefix may be the one before "Item-"; digits of any
    // script count, as a regular expression's \d; the ending is exact.
    EXPECT_TRUE(StatusItemMigration::isLegacyKey(QStringLiteral("NSStatusItem Item-7")));
    // This digit is not ASCII and lies beyond the Basic Multilingual Plane, so the QString holds
    // it as a surrogate pair, yet it still counts as a digit.
    EXPECT_TRUE(
        StatusItemMigration::isLegacyKey(QStringLiteral("NSStatusItem Visible Item-\U0001D7D5")));
    EXPECT_FALSE(StatusItemMigration::isLegacyKey(QStringLiteral("NSStatusItem Visible item-1")));
    EXPECT_FALSE(StatusItemMigration::isLegacyKey(QStringLiteral("NSStatusItem Visible Item-1 ")));
    EXPECT_FALSE(StatusItemMigration::isLegacyKey(QStringLiteral("NSStatusItem Visible Item--1")));
}

TEST(StatusItemMigrationRun, RemovesTheLegacyEntriesOnlyAtTheFirstRun) {
    const auto defaults = freshDomain();
    // The write is asserted so that a failed write cannot pass later as a removed entry.
    ASSERT_TRUE(defaults->setValue(QStringLiteral("NSStatusItem Preferred Position Item-0"), 310));
    ASSERT_TRUE(defaults->setValue(QStringLiteral("NSStatusItem Visible Item-12"), true));
    ASSERT_TRUE(defaults->setValue(QStringLiteral("NSStatusItem Visible velto.widget.cpu"), true));
    StatusItemMigration::run(*defaults);
    const QJsonObject migrated{{QStringLiteral("NSStatusItem Visible velto.widget.cpu"), true},
                               {kFlag, true}};
    // Both "Item-" keys are gone whatever their value type. Only the named entry and the flag
    // remain, so run wrote nothing else.
    EXPECT_EQ(defaults->dictionaryRepresentation(), migrated);

    // A legacy key added after the flag survives the second run, so the migration happens once per
    // domain.
    ASSERT_TRUE(defaults->setValue(QStringLiteral("NSStatusItem Visible Item-4"), false));
    StatusItemMigration::run(*defaults);
    EXPECT_EQ(defaults->value(QStringLiteral("NSStatusItem Visible Item-4")), QJsonValue(false));
}

TEST(StatusItemMigrationRun, FlagIsSetInADomainWithoutStatusItemsAndCountsOnlyAsABool) {
    const auto empty = freshDomain();
    StatusItemMigration::run(*empty);
    // The flag is written even when there was nothing to remove.
    EXPECT_EQ(empty->dictionaryRepresentation(), QJsonObject({{kFlag, true}}));

    // With the number 1 the flag counts as set, so Item-1 stays and two keys remain. The string
    // "true" does not count, so run removes Item-1 and overwrites the flag, leaving one key.
    for (const QJsonValue& flag : {QJsonValue(1), QJsonValue(QStringLiteral("true"))}) {
        const auto defaults = freshDomain();
        ASSERT_TRUE(defaults->setValue(kFlag, flag));
        ASSERT_TRUE(defaults->setValue(QStringLiteral("NSStatusItem Visible Item-1"), true));
        StatusItemMigration::run(*defaults);
        EXPECT_EQ(defaults->dictionaryRepresentation().size(), flag.isString() ? 1 : 2);
    }
}
