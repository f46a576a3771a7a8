/*
 * Checks that the diagnostics view follows the plugin loader while it is on screen. Each
 * loadBundles call over the same folder replaces the listed skip reasons, so a bundle swapped for
 * a loadable one loses its row and the list can empty again. The view is shown before anything
 * loads, and each expectation comes after a short event-loop wait.
 */
#include "Settings/DiagnosticsView.h"

#include "BundleFixtures.h"
#include "Plugins/PluginLoader.h"

#include <QTest>
#include <Storage/UserDefaults.h>
#include <Support/TestEnvironment.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;
using testing::ElementsAre;
using testing::IsEmpty;

TEST(DiagnosticsView, GainsAndLosesRowsWhileShown) {
    platform::UserDefaults defaults(QStringLiteral("org.velto.diagnostics"));
    PluginLoader loader(defaults);
    DiagnosticsView view(loader);
    view.resize(460, 160);
    view.show();
    EXPECT_THAT(view.rows(), IsEmpty());

    const QString folder = makeTempFolder(QStringLiteral("plugins"));
    copyBundle(fixtureBundle(QStringLiteral("Unsigned")), folder, QStringLiteral("B.bundle"));
    // B is copied before A, yet the expected rows list A first, so the order checked does not
    // follow copy order.
    copyBundle(fixtureBundle(QStringLiteral("APIVersion2")), folder, QStringLiteral("A.bundle"));
    loader.loadBundles(folder, false, {});
    QTest::qWait(20);
    EXPECT_THAT(view.rows(),
                ElementsAre("Skipped A.bundle: incompatible or unreadable plugin API version",
                            "Skipped B.bundle: invalid or missing signature"));
    view.grab().save(renderPath(QStringLiteral("settings-diagnostics.png")));

    copyBundle(fixtureBundle(QStringLiteral("Good")), folder, QStringLiteral("B.bundle"));
    loader.loadBundles(folder, false, {});
    QTest::qWait(20);
    EXPECT_THAT(view.rows(),
                ElementsAre("Skipped A.bundle: incompatible or unreadable plugin API version"));

    // Replacing A with this faulty fixture must leave no skip row at all, as the next expectation
    // requires.
    copyBundle(fixtureBundle(QStringLiteral("faulty/NullViews")), folder,
               QStringLiteral("A.bundle"));
    loader.loadBundles(folder, false, {});
    QTest::qWait(20);
    EXPECT_THAT(view.rows(), IsEmpty()) << "the sentence is back";
}
