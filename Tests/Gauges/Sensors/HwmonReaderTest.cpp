/*
 * Checks HwmonReader on fixture trees of the hwmon class and on trees the tests write with
 * test::FixtureRoot. Whole readings are compared as text made by describe, so one expectation
 * covers every chip and sensor in order. The fault tests rewrite input files between reads to show
 * that a failing or absurd input drops out only for that read, and that devices are found, ordered
 * and keyed by the shown rules. One test runs through SensorsMetricsSource ticks to check that a
 * refilled snapshot keeps nothing of an earlier tick, and the last one shows the folder being
 * walked again after a set number of reads.
 */
#include "SensorsCore/HwmonReader.h"

#include "Gauges/GaugeKit/FixtureRoot.h"
#include "SensorsCore/HwmonRules.h"
#include "SensorsCore/SensorsMetricsSource.h"

#include <QDir>
#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace velto {
namespace {

// VELTO_HWMON_FIXTURES is a string the build defines; the machine name is joined to it with a
// slash.
std::string fixture(const char* name) {
    return std::string(VELTO_HWMON_FIXTURES) + '/' + name;
}

/// A chip as "driver key: sensor=value/crit, …" for whole-tree comparisons.
std::string describe(const std::vector<SensorChip>& chips) {
    // Each chip becomes one line ending in a newline, so an empty reading gives an empty string
    // and a dropped chip removes its whole line.
    std::string text;
    for (const SensorChip& chip : chips) {
        text += chip.driver + ' ' + chip.key + ':';
        for (const Sensor& sensor : chip.sensors) {
            char figures[64];
            // %g keeps the figure short: 45.0 prints as "45" and 38.85 as "38.85", which is what
            // the expected strings are written in.
            std::snprintf(figures, sizeof figures, "=%g", sensor.value);
            text += ' ' + sensor.key + figures;
            // A NaN critical means the chip gave none, and then the "/crit" part is left off
            // entirely.
            if (!std::isnan(sensor.critical)) {
                std::snprintf(figures, sizeof figures, "/%g", sensor.critical);
                text += figures;
            }
            // The "rpm" suffix tells fans apart from temperatures in the text, since both print as
            // bare numbers.
            if (sensor.kind == SensorKind::Fan) {
                text += "rpm";
            }
        }
        text += '\n';
    }
    return text;
}

// Each fixture is read twice on the same reader, to show that a second read gives exactly the same
// tree as the first.
TEST(HwmonReaderTest, ReadsEachMachinesTree) {
    const struct {
        const char* fixture;
        const char* expected;
    } machines[] = {
        {"coretemp-desktop", "acpitz acpitz: temp1=27.8/119\n"
                             "coretemp coretemp: package_id_0=45/100 core_0=43/100 core_1=44/100 "
                             "core_2=41/100 core_3=46/100\n"},
        // Two drives of one driver get keys of their own; temp2 is not there on k10temp.
        {"k10temp-ryzen", "nvme nvme: composite=38.85/84.85 sensor_1=38.85 sensor_2=41.85\n"
                          "k10temp k10temp: tctl=62.5 tccd1=58.25\n"
                          "nvme nvme2: composite=35.85/84.85\n"},
        {"amdgpu-desktop", "amdgpu amdgpu: edge=52/100 junction=58/110 mem=56/105 fan1=1130rpm\n"},
        // The unfitted probe (-128 °C) is left out, and the battery has nothing to show.
        {"thinkpad-t480", "acpitz acpitz: temp1=48/128\n"
                          "thinkpad thinkpad: temp1=48 fan1=2712rpm\n"
                          "coretemp coretemp: package_id_0=53/100 core_0=51/100 core_1=53/100\n"
                          "nvme nvme: composite=33.85/86.85\n"},
        {"dell-latitude", "dell_smm dell_smm: cpu=61 ambient=38 processor_fan=3264rpm "
                          "video_fan=0rpm\n"},
    };
    for (const auto& machine : machines) {
        HwmonReader reader(fixture(machine.fixture));
        EXPECT_EQ(describe(reader.read()), machine.expected) << machine.fixture;
        EXPECT_EQ(describe(reader.read()), machine.expected) << machine.fixture << ", read again";
    }
}

// A headline is a SensorPlace of chip index then sensor index within that chip.
TEST(HwmonReaderTest, LabelsAndHeadlinesOfTheFixtures) {
    HwmonReader thinkpad(fixture("thinkpad-t480"));
    const std::vector<SensorChip> chips = thinkpad.read();
    // The chips come in the order acpitz, thinkpad, coretemp, nvme, as the whole-tree test shows,
    // so chips[2] is coretemp and chips[1] is thinkpad.
    ASSERT_EQ(chips.size(), 4u);
    EXPECT_EQ(chips[2].sensors[0].label, "Package id 0");
    EXPECT_EQ(chips[1].sensors[0].label, "") << "thinkpad gives no labels";
    EXPECT_EQ(HwmonRules::headline(chips), (SensorPlace{2, 0}));

    HwmonReader ryzen(fixture("k10temp-ryzen"));
    // {1, 0} is the k10temp chip's first sensor, which is tctl.
    EXPECT_EQ(HwmonRules::headline(ryzen.read()), (SensorPlace{1, 0})) << "Tctl";
    HwmonReader gpu(fixture("amdgpu-desktop"));
    // The amdgpu chip's sensors are edge, junction and mem, so {0, 1} is junction at 58, the
    // hottest of the three.
    EXPECT_EQ(HwmonRules::headline(gpu.read()), (SensorPlace{0, 1})) << "junction, the hottest";
}

class HwmonReaderFaultTest : public testing::Test {
protected:
    // Paths are relative to the fixture root, so "hwmon0/name" lands under sys/class/hwmon/hwmon0
    // inside it.
    void write(const char* file, const char* text) {
        root.write(QStringLiteral("sys/class/hwmon/") + QLatin1String(file), text);
    }
    test::FixtureRoot root;
};

TEST_F(HwmonReaderFaultTest, FailingAndAbsurdSensorsAreLeftOutForTheirTickOnly) {
    // it8728 has no chipTitle mapping in these tests, and its driver name doubles as its key.
    write("hwmon0/name", "it8728\n");
    write("hwmon0/temp1_input", "40000\n");
    write("hwmon0/temp2_input", "41000\n");
    write("hwmon0/fan1_input", "900\n");
    HwmonReader reader(root.folder());
    EXPECT_EQ(describe(reader.read()), "it8728 it8728: temp1=40 temp2=41 fan1=900rpm\n");

    // Each read failing in its own way: nothing, an absurd figure, a stuck fan counter.
    write("hwmon0/temp1_input", "");
    // -128000 millidegrees is -128 °C, below the -40 °C floor that the celsius rule accepts.
    write("hwmon0/temp2_input", "-128000\n");
    // 65535 is above the 30000 ceiling that the rpm rule accepts.
    write("hwmon0/fan1_input", "65535\n");
    // With all three inputs failing the chip has no sensors left, so its whole line disappears.
    EXPECT_EQ(describe(reader.read()), "") << "a chip with nothing read is left out";

    // temp2 still holds -128000 and stays out, while temp1 and fan1 come back on this read without
    // the reader being made again.
    write("hwmon0/temp1_input", "42000\n");
    write("hwmon0/fan1_input", "1000\n");
    EXPECT_EQ(describe(reader.read()), "it8728 it8728: temp1=42 fan1=1000rpm\n")
        << "inputs stay open and are read afresh";
}

// The source fills the snapshot of two ticks ago again: nothing of that tick may stay.
TEST_F(HwmonReaderFaultTest, ARefilledSnapshotKeepsNothingOfAnEarlierTick) {
    write("hwmon0/name", "it8728\n");
    write("hwmon0/temp1_input", "40000\n");
    write("hwmon0/temp2_input", "41000\n");
    write("hwmon0/fan1_input", "900\n");
    write("hwmon1/name", "nvme\n");
    write("hwmon1/temp1_input", "35000\n");
    // The first expectation after start shows that start takes a reading at once, so latest() is
    // set before any tick.
    SensorsMetricsSource source(root.folder());
    source.start(3600);
    // latest() is dereferenced without a check, which relies on start having filled a snapshot.
    const auto shown = [&] { return describe(source.latest()->chips); };
    EXPECT_EQ(shown(), "it8728 it8728: temp1=40 temp2=41 fan1=900rpm\nnvme nvme: temp1=35\n");

    write("hwmon0/temp2_input", "");
    write("hwmon1/temp1_input", "");
    // After this tick, temp2 and the whole nvme chip have gone from what is shown.
    source.tick();
    EXPECT_EQ(shown(), "it8728 it8728: temp1=40 fan1=900rpm\n");
    source.tick(); // into the first tick's snapshot, which had one more of each
    EXPECT_EQ(shown(), "it8728 it8728: temp1=40 fan1=900rpm\n");
    // With the fan left aside, temp1 is the only temperature, so the headline is the first chip's
    // first sensor.
    EXPECT_EQ(source.latest()->headline, (SensorPlace{0, 0}));

    write("hwmon0/temp1_input", "");
    write("hwmon0/fan1_input", "");
    write("hwmon1/temp1_input", "36000\n");
    // Two ticks again, so this tick's snapshot is the one last filled two ticks ago.
    source.tick();
    source.tick();
    // it8728 now has no readable inputs and drops out, which moves nvme to chip index 0.
    EXPECT_EQ(shown(), "nvme nvme: temp1=36\n") << "the second chip takes the first's place";
    EXPECT_EQ(source.latest()->headline, (SensorPlace{0, 0}));
}

TEST_F(HwmonReaderFaultTest, AnInputThatCannotBeReadIsLeftOut) {
    // A directory in an input's place opens but fails every read, as EIO does.
    write("hwmon0/name", "acpitz\n");
    write("hwmon0/temp1_input", "30000\n");
    // mkpath makes a directory where the input file would be; the name is found, but reading it
    // fails.
    QDir().mkpath(root.path() + QStringLiteral("/sys/class/hwmon/hwmon0/temp2_input"));
    // A label alone does not make a sensor: without a readable input, temp2 does not appear in the
    // reading.
    write("hwmon0/temp2_label", "Broken\n");
    HwmonReader reader(root.folder());
    EXPECT_EQ(describe(reader.read()), "acpitz acpitz: temp1=30\n");
}

// Every device here but hwmon9 and hwmon10 is meant to be skipped: hwmon0 has no name file, hwmon1
// an empty name, hwmon2 only an in0 input that inputName rejects, and hwmonX and "other" are not
// hwmon followed by a number.
TEST_F(HwmonReaderFaultTest, DevicesWithoutANameOrSensorsAndOddEntriesAreSkipped) {
    write("hwmon0/temp1_input", "30000\n"); // no name: not a device of the interface
    write("hwmon1/name", "\n");
    write("hwmon1/temp1_input", "31000\n");
    write("hwmon2/name", "BAT0\n");
    write("hwmon2/in0_input", "12000\n");
    write("hwmonX/name", "fake\n");
    write("hwmonX/temp1_input", "32000\n");
    write("other/name", "fake\n");
    write("hwmon10/name", "ten\n");
    write("hwmon10/temp1_input", "33000\n");
    write("hwmon9/name", "nine\n");
    write("hwmon9/temp1_input", "34000\n");
    // "Same" and "same" both give the key part "same", so the second sensor falls back to its
    // attribute, temp2.
    write("hwmon9/temp1_label", "Same\n");
    write("hwmon9/temp2_input", "35000\n");
    write("hwmon9/temp2_label", "same\n"); // its key would be the first's
    write("hwmon9/temp1_crit", "garbage\n");
    HwmonReader reader(root.folder());
    // hwmon9 sorts before hwmon10 because numbers are compared as numbers; compared as text,
    // "hwmon10" would come first.
    EXPECT_EQ(describe(reader.read()), "nine nine: same=34 temp2=35\nten ten: temp1=33\n")
        << "by number, not by text; one key per sensor; no critical value from garbage";
}

// Whether the bundle makes its widget: only a temperature that reads well counts.
TEST_F(HwmonReaderFaultTest, AMachineHasATemperatureOnlyWhereOneReadsWell) {
    // hasTemperature is static and walks the folder itself, so no reader needs to exist.
    EXPECT_FALSE(HwmonReader::hasTemperature(root.folder())) << "no hwmon class at all";
    write("hwmon0/name", "dell_smm\n");
    write("hwmon0/fan1_input", "2400\n");
    write("hwmon0/temp1_input", "-128000\n");
    // A fan does not count, and -128 °C fails the celsius range, so this tree still has no
    // temperature.
    EXPECT_FALSE(HwmonReader::hasTemperature(root.folder())) << "a fan and an absurd figure";
    write("hwmon0/temp2_input", "41000\n");
    EXPECT_TRUE(HwmonReader::hasTemperature(root.folder()));
    EXPECT_TRUE(HwmonReader::hasTemperature(fixture("coretemp-desktop")));
}

// The second constructor argument sets how often the folder is walked again; with 3, the tree is
// walked on the first read and again on the fourth.
TEST_F(HwmonReaderFaultTest, TheFolderIsWalkedAgainNowAndThen) {
    HwmonReader missing(root.folder());
    EXPECT_TRUE(missing.read().empty()) << "no hwmon class at all, as on this machine";

    write("hwmon0/name", "acpitz\n");
    write("hwmon0/temp1_input", "30000\n");
    HwmonReader reader(root.folder(), 3);
    EXPECT_EQ(reader.read().size(), 1u);
    // openInputs counts the input files the reader holds open, one per sensor found on the last
    // walk.
    EXPECT_EQ(reader.openInputs(), 1u);
    write("hwmon1/name", "nvme\n");
    write("hwmon1/temp1_input", "40000\n");
    // Reads two and three reuse the inputs from the first walk, so hwmon1 is not yet seen.
    EXPECT_EQ(reader.read().size(), 1u);
    EXPECT_EQ(reader.read().size(), 1u);
    EXPECT_EQ(describe(reader.read()), "acpitz acpitz: temp1=30\nnvme nvme: temp1=40\n")
        << "the module loaded in between shows after the next walk";
    // After the fourth read walks the folder again, both chips' inputs are open.
    EXPECT_EQ(reader.openInputs(), 2u);
}

} // namespace
} // namespace velto
