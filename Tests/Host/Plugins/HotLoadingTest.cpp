// Bundles dropped into the user folder while velto runs, through the loader's
// watcher, against real sealed fixture bundles.

#include "MenuBar/PopoverShower.h"
#include "MenuBar/StatusBarController.h"
#include "Plugins/PluginLoader.h"
#include "Settings/SettingsStore.h"

#include <OwnBar/OwnStatusBar.h>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <StatusBar/StatusItem.h>
#include <Storage/UserDefaults.h>
#include <Support/TestEnvironment.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace velto;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Fixture folders are fixed at build time. In the named set, Alpha.bundle makes widget alpha and
// Beta.bundle makes beta.
const QString kHostFixtures = QStringLiteral(VELTO_FIXTURE_DIR);
const QString kNamedFixtures = QStringLiteral(VELTO_NAMED_FIXTURE_DIR);

/// cp -a, as a user copies a bundle in: folders first, then the files one by one.
void copyTree(const QString& source, const QString& target) {
    // QProcess::execute waits for cp to exit; any non-zero status records a fatal failure.
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), source, target}), 0);
}

QStringList idsOf(const WidgetList& widgets) {
    QStringList ids;
    for (const auto& widget : widgets)
        ids.append(widget->id());
    return ids;
}

// Fixture that watches the sandboxed user plug-in folder. Each delivery is recorded as the ids it
// carried, along with the milliseconds since sinceCopied was last started. Only the half-copied
// case uses its parameter; the other tests use it through TEST_F.
class HotLoadingTest : public testing::TestWithParam<const char*> {
protected:
    // The watched folder must exist before watchForNewPlugins is called, which the isWatching
    // assertion then checks.
    void SetUp() override { PluginLoader::ensureDirectoryExists(user); }

    void startWatching() {
        // Consent is always granted, so only the seal check and loading decide what arrives.
        watcher = loader.watchForNewPlugins(
            user, [](const QString&, const QString&) { return true; },
            [this](WidgetList widgets) {
                deliveries.push_back(idsOf(widgets));
                // Each test starts sinceCopied after its copy, so the delays measure from the end
                // of the copy to delivery.
                delays.push_back(sinceCopied.elapsed());
            });
        ASSERT_TRUE(watcher->isWatching());
    }
    bool waitForDeliveries(std::size_t count) {
        // Runs the event loop for up to five seconds, because the watcher delivers through it.
        return QTest::qWaitFor([&] { return deliveries.size() >= count; }, 5000);
    }

    // A defaults domain of its own keeps this suite's stored state apart from the fault tests'.
    platform::UserDefaults defaults{QStringLiteral("org.velto.hot-loading-tests")};
    PluginLoader loader{defaults};
    QString user = velto::test::sandboxRoot() + QStringLiteral("/data/velto/Plugins");
    std::unique_ptr<PluginDirectoryWatcher> watcher;
    std::vector<QStringList> deliveries;
    QElapsedTimer sinceCopied;
    std::vector<qint64> delays;
};

} // namespace

// The 1500 ms bound leaves room for the watcher's one-second batching plus checking and loading.
TEST_F(HotLoadingTest, ASignedBundleCopiedInArrivesWithinASecondAndAHalf) {
    startWatching();
    copyTree(kHostFixtures + QStringLiteral("/Good.bundle"), user + QStringLiteral("/Good.bundle"));
    sinceCopied.start();
    ASSERT_TRUE(waitForDeliveries(1));
    EXPECT_THAT(deliveries, ElementsAre(ElementsAre(QStringLiteral("fixture"))));
    EXPECT_LE(delays.at(0), 1500);
}

// A half-copied bundle, without its seal or without its code.
INSTANTIATE_TEST_SUITE_P(MissingPart, HotLoadingTest,
                         testing::Values("Contents/_CodeSignature", "Contents/Linux"));

// The bundle is staged with one part moved aside, copied in incomplete, then completed in place.
// The first rescan must fail it with a signature diagnostic. The rescan set off by the completing
// copy must load it and clear that diagnostic.
TEST_P(HotLoadingTest, AHalfCopiedBundleFailsThenLoadsOnceCompleteWithoutARestart) {
    const QString missing = QString::fromLatin1(GetParam());
    const QString staging = velto::test::makeTempFolder(QStringLiteral("staging"));
    copyTree(kHostFixtures + QStringLiteral("/Good.bundle"),
             staging + QStringLiteral("/Half.bundle"));
    // Moves the part under test out of the staged bundle into the sibling rest folder, which
    // supplies the second copy.
    ASSERT_TRUE(QDir().rename(staging + QStringLiteral("/Half.bundle/") + missing,
                              staging + QStringLiteral("/rest")));

    startWatching();
    copyTree(staging + QStringLiteral("/Half.bundle"), user + QStringLiteral("/Half.bundle"));
    // Waits on the diagnostic rather than on deliveries, because a failed bundle delivers nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loader.diagnosticMessages().isEmpty(); }, 4000));
    EXPECT_THAT(loader.diagnosticMessages(),
                ElementsAre(QStringLiteral("Skipped Half.bundle: invalid or missing signature")));
    EXPECT_THAT(deliveries, IsEmpty());

    copyTree(staging + QStringLiteral("/rest"), user + QStringLiteral("/Half.bundle/") + missing);
    sinceCopied.start();
    ASSERT_TRUE(waitForDeliveries(1)) << "the completed bundle was not rescanned";
    EXPECT_THAT(deliveries, ElementsAre(ElementsAre(QStringLiteral("fixture"))));
    EXPECT_LE(delays.at(0), 1500);
    EXPECT_THAT(loader.diagnosticMessages(), IsEmpty());
}

// The bundles are copied under swapped names: Zeta.bundle holds alpha and Eta.bundle holds beta. A
// single delivery ordered beta then alpha therefore shows ordering by bundle file name, not by
// widget id or copy order.
TEST_F(HotLoadingTest, TwoBundlesInOneBurstArriveInOneCallInFileNameOrder) {
    startWatching();
    copyTree(kNamedFixtures + QStringLiteral("/Alpha.bundle"),
             user + QStringLiteral("/Zeta.bundle"));
    copyTree(kNamedFixtures + QStringLiteral("/Beta.bundle"), user + QStringLiteral("/Eta.bundle"));
    ASSERT_TRUE(waitForDeliveries(1));
    // Waits through another batching window to show that no second delivery follows.
    QTest::qWait(1500);
    EXPECT_THAT(deliveries,
                ElementsAre(ElementsAre(QStringLiteral("beta"), QStringLiteral("alpha"))));
}

// Good and Unsigned are loaded before watching starts, so the touches afterwards bring nothing new
// to hand on.
TEST_F(HotLoadingTest, TouchingFilesWithNothingNewRescansButHandsNothingOn) {
    copyTree(kHostFixtures + QStringLiteral("/Good.bundle"), user + QStringLiteral("/Good.bundle"));
    copyTree(kHostFixtures + QStringLiteral("/Unsigned.bundle"),
             user + QStringLiteral("/Unsigned.bundle"));
    // The unsigned bundle is refused here, so only the fixture id loads.
    ASSERT_THAT(
        idsOf(loader.loadBundles(user, true, [](const QString&, const QString&) { return true; })),
        ElementsAre(QStringLiteral("fixture")));
    startWatching();
    // Each rescan checks the unsigned bundle again and republishes its diagnostic.
    QSignalSpy rescans(&loader, &Observable::willChange);

    // Touches a file inside the loaded bundle and creates a loose file, then removes that file:
    // two separate changes, each expected to cause a rescan.
    QProcess::execute(QStringLiteral("touch"),
                      {user + QStringLiteral("/Good.bundle/Contents/Info.json"),
                       user + QStringLiteral("/Notes.txt")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return rescans.count() > 0; }, 4000)) << "no rescan ran";
    QFile::remove(user + QStringLiteral("/Notes.txt"));
    QTest::qWait(1500);
    // At least two rescans, counted through willChange, yet deliveries stays empty because nothing
    // new loaded.
    EXPECT_GE(rescans.count(), 2);
    EXPECT_THAT(deliveries, IsEmpty());
}

// The controller presents each delivery as the host would. StartInt.bundle carries start-int,
// which throws when started, and its sibling start-int-ok.
TEST_F(HotLoadingTest, AFaultyBundleDroppedInTakesOutOnlyItsFailingWidget) {
    SettingsStore settings(defaults);
    platform::OwnStatusBar bar;
    PopoverShower shower;
    StatusBarController controller(settings, loader, nullptr, bar, shower);
    watcher = loader.watchForNewPlugins(
        user, [](const QString&, const QString&) { return true; },
        [&](WidgetList widgets) {
            deliveries.push_back(idsOf(widgets));
            controller.present(widgets);
        });
    ASSERT_TRUE(watcher->isWatching());
    copyTree(kHostFixtures + QStringLiteral("/faulty/StartInt.bundle"),
             user + QStringLiteral("/StartInt.bundle"));
    ASSERT_TRUE(waitForDeliveries(1));
    // A short wait lets the events queued by present run before visibility is checked.
    QTest::qWait(20);

    const auto shown = [&](const char* id) {
        const StatusBarController::Slot* slot = controller.slot(QString::fromLatin1(id));
        return slot && slot->item && slot->item->isVisible();
    };
    EXPECT_FALSE(shown("start-int"));
    EXPECT_TRUE(shown("start-int-ok"));
    EXPECT_THAT(loader.diagnosticMessages(),
                ElementsAre("Skipped StartInt.bundle: widget start-int failed while starting"));
}
