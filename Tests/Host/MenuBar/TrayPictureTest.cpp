// The tray paints every size of a picture into one image with one painter. Each size must
// come out exactly as the picture drawn alone at that size: a place or a clip off by a
// pixel, a painter state carried from one size to the next, or a sparkline snapped to the
// wrong pixels shows here.

#include "MenuBar/ReadingPicture.h"
#include "ReadingGauges.h"
#include "Readings/ReadingRecorder.h"

#include <QCoreApplication>
#include <Tray/TrayIcons.h>
#include <gtest/gtest.h>
#include <vector>

using namespace velto;
using test::reading;
using test::readingGauge;

namespace {

constexpr double kGiB = 1024.0 * 1024 * 1024;

class TrayPictureTest : public testing::Test {
protected:
    void SetUp() override {
        for (const auto& gauge : {cpu, ram, network, gpu})
            ASSERT_TRUE(recorder.follow(gauge));
        // A minute and a half of readings that rise and fall, so that the sparklines have
        // columns of every height.
        for (int second = 0; second < 90; ++second) {
            time = 1000.0 + second;
            const double wave = (second * 37 % 100) / 100.0;
            cpu->set(wave);
            ram->set((2.0 + 10.0 * wave) * kGiB);
            network->set(wave * 3.0e6);
            gpu->set(1.0 - wave);
            QCoreApplication::processEvents();
        }
    }

    static std::vector<platform::TrayPixmap> drawnAlone(const ReadingPicture& picture,
                                                        qreal ratio) {
        std::vector<platform::TrayPixmap> alone;
        for (const QSize size : platform::TrayIcons::pictureSizes(ratio))
            if (const QImage image = picture.icon(size); !image.isNull())
                alone.push_back(platform::TrayPixmap::fromImage(image));
        return alone;
    }

    double time = 1000.0;
    ReadingRecorder recorder{[this] { return time; }};
    std::shared_ptr<test::ReadingGauge> cpu =
        readingGauge("cpu", {reading("cpu.total", "CPU", 0.0)});
    std::shared_ptr<test::ReadingGauge> ram =
        readingGauge("ram", {reading("ram.used", "Memory", 0.0, ReadingUnit::Bytes, 16.0 * kGiB)});
    std::shared_ptr<test::ReadingGauge> network = readingGauge(
        "network", {reading("network.download", "Download", 0.0, ReadingUnit::BytesPerSecond)});
    std::shared_ptr<test::ReadingGauge> gpu =
        readingGauge("gpu", {reading("gpu.utilization", "GPU", 0.0)});
};

TEST_F(TrayPictureTest, EverySizePaintedTogetherLooksAsDrawnAlone) {
    const std::vector<std::pair<const char*, std::vector<ReadingPicture::Gauge>>> items{
        {"cpu", {{QStringLiteral("cpu"), cpu}}},
        {"network", {{QStringLiteral("network"), network}}},
        {"combined",
         {{QStringLiteral("cpu"), cpu},
          {QStringLiteral("ram"), ram},
          {QStringLiteral("network"), network},
          {QStringLiteral("gpu"), gpu}}}};
    // One sheet kept through every picture, panel and ratio, as an item keeps it through
    // its changes: what one painting left must not show in the next.
    QImage sheet;
    for (const auto& [name, gauges] : items) {
        for (const ReadingIcon::Panel panel :
             {ReadingIcon::Panel::Dark, ReadingIcon::Panel::Light}) {
            const ReadingPicture picture(recorder, gauges, panel);
            picture.face();
            // Unscaled, and on a screen of twice the pixels, where the large square is
            // laid out smaller and painted at a scale.
            for (const qreal ratio : {1.0, 2.0}) {
                const platform::TrayPixmapList together =
                    platform::TrayIcons::ofPicture(picture, ratio, &sheet);
                const std::vector<platform::TrayPixmap> alone = drawnAlone(picture, ratio);
                ASSERT_EQ(std::size_t(together.size()), alone.size()) << name << " at " << ratio;
                EXPECT_TRUE(platform::TrayIcons::ofPicture(picture, ratio) == together)
                    << "an image of its own paints the same";
                for (std::size_t i = 0; i < alone.size(); ++i) {
                    EXPECT_EQ(together[qsizetype(i)].height, alone[i].height);
                    EXPECT_TRUE(together[qsizetype(i)] == alone[i])
                        << name << ", " << (panel == ReadingIcon::Panel::Dark ? "dark" : "light")
                        << " panel, ratio " << ratio << ": the " << alone[i].height
                        << " px image differs";
                }
            }
        }
    }
}

} // namespace
