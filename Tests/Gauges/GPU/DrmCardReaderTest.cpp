#include "GPUCore/DrmCardReader.h"

#include "GPUCore/GPUCalculator.h"
#include "GPUFixtures.h"

#include <QDir>
#include <gtest/gtest.h>

namespace velto {
namespace {

using namespace std::chrono_literals;

// A reader on a root folder whose steady clock the test moves by hand.
class DrmCardReaderTest : public testing::Test {
protected:
    void makeReader(const QString& rootFolder) {
        reader.emplace(rootFolder.toStdString(), [this] { return now; });
    }

    // The cards with a busy counter, as the source lists them.
    std::vector<GPUAccelerator> busyCards() {
        std::vector<DrmCard> cards;
        reader->read(cards);
        std::vector<GPUAccelerator> readings;
        for (const DrmCard& card : cards) {
            if (card.busy) {
                readings.push_back({card.name, *card.busy});
            }
        }
        return readings;
    }

    std::optional<double> highest() { return GPUCalculator::highest(busyCards()); }

    std::chrono::steady_clock::time_point now{};
    std::optional<DrmCardReader> reader;
};

TEST_F(DrmCardReaderTest, TheKeptFolderShowsCardsAndReadingsThatChangeBetweenWalks) {
    const QString root = test::makeRootWithCards({{"card1", "20\n"}});
    makeReader(root);
    EXPECT_EQ(highest(), 0.2);
    test::setBusyPercent(root, "card1", "35\n");
    EXPECT_EQ(highest(), 0.35) << "each walk reads the file afresh";
    // A card plugged in later (an external GPU) that sorts first, named by its driver.
    test::setBusyPercent(root, "card0", "80\n");
    test::setDriver(root, "card0", "amdgpu");
    EXPECT_EQ(busyCards(), (std::vector<GPUAccelerator>{{QStringLiteral("amdgpu"), 0.8},
                                                        {QStringLiteral("card1"), 0.35}}))
        << "a card without a driver link goes by its entry's name";
    test::setBusyPercent(root, "card0", std::nullopt);
    QDir(root + QStringLiteral("/sys/class/drm/card0")).removeRecursively();
    EXPECT_EQ(highest(), 0.35) << "and one unplugged is gone";
}

TEST_F(DrmCardReaderTest, AMissingFolderIsLookedForAgainAfterTheRetryPeriod) {
    const QString root = test::makeTempFolder(QStringLiteral("root"));
    makeReader(root);
    EXPECT_FALSE(highest());
    test::setBusyPercent(root, "card0", "40\n"); // the driver loads
    now += DrmCardReader::kMissingFolderRetry - 1s;
    EXPECT_FALSE(highest()) << "not looked for before the period is over";
    now += 1s;
    EXPECT_EQ(highest(), 0.4);
}

TEST_F(DrmCardReaderTest, AFolderThatGoesAwayAndComesBackIsOpenedAgain) {
    const QString root = test::makeRootWithCards({{"card0", "10\n"}});
    makeReader(root);
    EXPECT_EQ(highest(), 0.1);
    // The driver unloads: the folder the reader holds is gone.
    QDir(root + QStringLiteral("/sys/class")).removeRecursively();
    EXPECT_FALSE(highest());
    EXPECT_FALSE(highest());
    // It loads again: a new folder at the same path, found once the period is over.
    test::setBusyPercent(root, "card0", "60\n");
    now += DrmCardReader::kMissingFolderRetry;
    EXPECT_EQ(highest(), 0.6);
}

} // namespace
} // namespace velto
