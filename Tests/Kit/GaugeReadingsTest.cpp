/*
 * Tests the reading side of the kit. ReadingKey matches exactly the text it builds, and
 * ReadingListWriter keeps the key and label strings of readings that stay across writes, making
 * labels only for new ones. GaugeAdapter takes on the GaugeReadings role only when given a writer
 * function, and its readings follow the source's latest published snapshot.
 */
#include <QWidget>
#include <VeltoPluginKit/GaugeAdapter.h>
#include <VeltoPluginKit/PluginClassTable.h>
#include <VeltoPluginKit/ReadingListWriter.h>
#include <VeltoPluginKit/SampledMetricsSource.h>
#include <gtest/gtest.h>
#include <vector>

namespace velto {
namespace {

// Each case pairs a key with its full text and near misses: a prefix, one character more, other
// digits or another case must all fail to match.
TEST(ReadingKeyTest, MatchesExactlyTheTextItWouldMake) {
    const std::string name = "wlan0";
    const struct {
        ReadingKey key;
        const char* text;
        std::vector<const char*> others;
    } cases[] = {
        {ReadingKey("cpu.total"), "cpu.total", {"cpu.tota", "cpu.total.", "", "CPU.total"}},
        {ReadingKey::indexed("cpu.core.", 0), "cpu.core.0", {"cpu.core.", "cpu.core.00"}},
        {ReadingKey::indexed("cpu.core.", 12), "cpu.core.12", {"cpu.core.1", "cpu.core.21"}},
        {ReadingKey::indexed("gpu.", 3, ".utilization"),
         "gpu.3.utilization",
         {"gpu.3.", "gpu.3.utilizatio", "gpu..utilization", "gpu.utilization"}},
        {ReadingKey::named("network.rx.", QUtf8StringView(name)),
         "network.rx.wlan0",
         {"network.tx.wlan0", "network.rx.wlan", "network.rx.wlan0.1"}},
        {ReadingKey::named("network.rx.", QUtf8StringView("br\xc3\xbc"
                                                          "cke")),
         "network.rx.br\xc3\xbc"
         "cke",
         {"network.rx.brucke", "network.rx.br"}},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(c.key.text(), text);
        EXPECT_TRUE(c.key.matches(text)) << c.text;
        for (const char* other : c.others) {
            EXPECT_FALSE(c.key.matches(QString::fromUtf8(other))) << c.text << " vs " << other;
        }
    }
    const ReadingKey copied = cases[2].key; // its digits go with it
    EXPECT_TRUE(copied.matches(u"cpu.core.12"));
}

// Writes a headline and one reading per core, counting the labels it has to make.
struct CoreWriter {
    ReadingList list;
    // Counts how often a label lambda runs, which happens only for readings the writer does not
    // already hold.
    int labelsMade = 0;

    void write(const QString& headline, const std::vector<double>& cores) {
        ReadingListWriter out(list);
        // The headline passes its label directly with a maximum of 1.0; the core readings pass no
        // maximum, which leaves theirs NaN.
        out.add("test.total", headline, 0.5, ReadingUnit::Ratio, 1.0);
        for (std::size_t i = 0; i < cores.size(); ++i) {
            // The label comes as a lambda, so the writer can skip building the text for a reading
            // it already holds.
            out.add(
                ReadingKey::indexed("test.core.", i),
                [&] {
                    ++labelsMade;
                    return QStringLiteral("Core %1").arg(i + 1);
                },
                cores[i], ReadingUnit::Ratio);
        }
        // finish ends the list after the last added reading, which is how a shorter write drops
        // the old tail.
        out.finish();
    }
};

TEST(ReadingListWriterTest, KeepsTheTextsOfReadingsThatStayAndMakesOnlyNewOnes) {
    CoreWriter writer;
    writer.write(QStringLiteral("Total"), {0.1, 0.2});
    ASSERT_EQ(writer.list.size(), 3u);
    EXPECT_EQ(writer.labelsMade, 2);
    EXPECT_EQ(writer.list[2].key, QStringLiteral("test.core.1"));
    EXPECT_EQ(writer.list[2].label, QStringLiteral("Core 2"));
    EXPECT_TRUE(std::isnan(writer.list[2].maximum));
    // Raw data pointers are kept to show, after the next write, that the same QString buffers
    // survived.
    const QChar* key = writer.list[2].key.constData();
    const QChar* label = writer.list[2].label.constData();

    // Same set, new figures: the same strings, nothing made again.
    writer.write(QStringLiteral("Total"), {0.3, 0.4});
    EXPECT_EQ(writer.labelsMade, 2);
    EXPECT_EQ(writer.list[2].value, 0.4);
    EXPECT_EQ(writer.list[2].key.constData(), key);
    EXPECT_EQ(writer.list[2].label.constData(), label);

    // Fewer, then more: the list ends at the last reading, and only new ones are made.
    writer.write(QStringLiteral("Total"), {0.5});
    EXPECT_EQ(writer.list.size(), 2u);
    // Going from one core to three keeps core 0 and adds cores 1 and 2, so labelsMade goes from 2
    // to 4 and the list holds the headline plus three cores.
    writer.write(QStringLiteral("All"), {0.5, 0.6, 0.7});
    ASSERT_EQ(writer.list.size(), 4u);
    EXPECT_EQ(writer.labelsMade, 4);
    EXPECT_EQ(writer.list[3].key, QStringLiteral("test.core.2"));
    EXPECT_EQ(writer.list[0].label, QStringLiteral("All")) << "a given label is always current";
}

// A gauge reading two counts, published by hand.
struct Counts {
    double first = 0;
    double second = 0;
};

// A source with nothing to sample: put hands a Counts straight to publish, so only the test
// decides when a snapshot appears.
class CountSource : public SampledMetricsSource<Counts> {
public:
    CountSource() : SampledMetricsSource(FirstReading::AtStart) {}
    void put(Counts counts) { publish(counts); }

private:
    void sample() override {}
};

struct CountView : QWidget {
    explicit CountView(const std::shared_ptr<CountSource>&) {}
};

// The writer passed as the adapter's last template argument, adding two count readings with no
// maximum.
void writeCounts(ReadingListWriter& out, const Counts& counts) {
    out.add("counts.first", QStringLiteral("First"), counts.first, ReadingUnit::Count);
    out.add("counts.second", QStringLiteral("Second"), counts.second, ReadingUnit::Count);
}

using WithReadings =
    GaugeAdapter<"counts", "Counts", CountSource, CountView, CountView, &writeCounts>;
using WithoutReadings = GaugeAdapter<"counts", "Counts", CountSource, CountView, CountView>;

TEST(GaugeAdapterReadingsTest, OnlyAGaugeThatWritesReadingsPlaysTheRole) {
    const std::shared_ptr<VeltoWidget> without = std::make_shared<WithoutReadings>();
    EXPECT_EQ(dynamic_cast<GaugeReadings*>(without.get()), nullptr);
    EXPECT_EQ(kit::interfacesOf<WithoutReadings>(), kit::AdoptsVeltoWidget);
    EXPECT_NE(without->menuBarView(), nullptr) << "and still shows its views";

    const std::shared_ptr<VeltoWidget> with = std::make_shared<WithReadings>();
    EXPECT_NE(dynamic_cast<GaugeReadings*>(with.get()), nullptr);
    EXPECT_EQ(kit::interfacesOf<WithReadings>(), kit::AdoptsVeltoWidget | kit::AdoptsGaugeReadings);
}

TEST(GaugeAdapterReadingsTest, ReadingsFollowLatestAndAreAnnouncedBeforeTheyChange) {
    auto source = std::make_shared<CountSource>();
    WithReadings adapter(source);
    GaugeReadings& role = adapter;
    // The role's change notifier is the source itself, so observers of its willChange are told
    // before the readings move.
    EXPECT_EQ(&role.readingChanges(), source.get());
    EXPECT_TRUE(role.readings().empty()) << "no snapshot yet";

    std::vector<double> seenAtNotice;
    // Records the first reading's value as it stands while the notice is delivered, or -1 when no
    // snapshot exists yet.
    QObject::connect(&role.readingChanges(), &Observable::willChange, source.get(), [&] {
        const ReadingList& before = role.readings();
        seenAtNotice.push_back(before.empty() ? -1.0 : before[0].value);
    });
    source->put({1, 2});
    ASSERT_EQ(role.readings().size(), 2u);
    EXPECT_EQ(role.readings()[0].value, 1.0);
    EXPECT_EQ(role.readings()[1].value, 2.0);

    // Read during the notice, the old readings; after it, the new ones.
    source->put({3, 4});
    // The first put was announced while the list was empty, giving -1; the second was announced
    // while the first snapshot's value 1 was still current.
    EXPECT_EQ(seenAtNotice, (std::vector<double>{-1.0, 1.0}));
    EXPECT_EQ(role.readings()[0].value, 3.0);
    EXPECT_EQ(role.readings()[1].value, 4.0);
    EXPECT_EQ(role.readings()[1].key, QStringLiteral("counts.second"));
}

} // namespace
} // namespace velto
