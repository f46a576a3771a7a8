/*
 * Checks HwmonRules' pure functions: reading millidegree and rpm text into figures within their
 * ranges, recognising input file names, making key parts from labels, giving titles to chips and
 * sensors, and choosing the headline sensor. Each test feeds values straight in, with no files or
 * readers involved.
 */
#include "SensorsCore/HwmonRules.h"

#include <gtest/gtest.h>

namespace velto {
namespace {

using namespace HwmonRules;

// celsius reads whole millidegrees and divides by 1000, so 45000 gives 45.0; a single trailing
// newline is allowed, and the result is empty when reading fails.
TEST(HwmonRulesTest, FiguresReadOnlyFromWholeNumbersInTheirRange) {
    EXPECT_EQ(celsius("45000\n"), 45.0);
    EXPECT_EQ(celsius("38850"), 38.85);
    EXPECT_EQ(celsius("-40000\n"), -40.0);
    // -40000 and 150000 are both accepted, so the range is inclusive at both ends; one millidegree
    // beyond either end is rejected.
    EXPECT_EQ(celsius("150000\n"), 150.0);
    // Probes that are not fitted, and what a failing driver leaves in the file.
    for (const char* absurd : {"-128000\n", "255000\n", "150001", "-40001", "", "\n", "N/A\n",
                               "45000 C", "4.5e4", "99999999999999999999999"}) {
        EXPECT_FALSE(celsius(absurd)) << absurd;
    }
    // rpm takes whole revolutions per minute as they stand, from 0 up to 30000 inclusive.
    EXPECT_EQ(rpm("2712\n"), 2712.0);
    EXPECT_EQ(rpm("0\n"), 0.0) << "a fan that stands still reads 0, not nothing";
    // 30000 is the highest figure accepted; 30001 is rejected below.
    EXPECT_EQ(rpm("30000"), 30000.0);
    for (const char* absurd : {"30001", "65535\n", "-1\n", "", "fast"}) {
        EXPECT_FALSE(rpm(absurd)) << absurd;
    }
}

TEST(HwmonRulesTest, InputNamesKeysAndTitles) {
    // Only temp<N>_input and fan<N>_input are recognised; the number becomes index and the prefix
    // becomes kind.
    ASSERT_TRUE(inputName("temp12_input"));
    EXPECT_EQ(inputName("temp12_input")->index, 12u);
    EXPECT_EQ(inputName("fan1_input")->kind, SensorKind::Fan);
    // Other attributes, a missing or non-digit number, extra characters and other sensor classes
    // are all rejected.
    for (const char* other : {"temp1_crit", "temp_input", "tempx_input", "in0_input", "fan1_input_",
                              "temp1_inputs", "power1_input"}) {
        EXPECT_FALSE(inputName(other)) << other;
    }
    // Key parts are lowercase, with each run of non-alphanumeric characters becoming one
    // underscore, as in "Package id 0" giving "package_id_0".
    EXPECT_EQ(keyPart("Package id 0"), "package_id_0");
    // Leading and trailing separators are dropped rather than turned into underscores.
    EXPECT_EQ(keyPart("  Processor  Fan!"), "processor_fan");
    EXPECT_EQ(keyPart("Tccd1"), "tccd1");
    // A label with no letters or digits gives an empty key part.
    EXPECT_EQ(keyPart("°° .."), "");
    EXPECT_EQ(keyPart("a.b/c"), "a_b_c") << "no dots or slashes in a key part";
    // Known drivers map to readable names; an unknown one such as it8728 is returned as it is.
    EXPECT_EQ(chipTitle("k10temp"), "CPU");
    EXPECT_EQ(chipTitle("dell_smm"), "Dell");
    EXPECT_EQ(chipTitle("it8728"), "it8728");
    // With no label, the title is built from the kind and the attribute's number; a label, when
    // given, is used unchanged.
    EXPECT_EQ(sensorTitle({.kind = SensorKind::Fan, .attribute = "fan2"}), "Fan 2");
    EXPECT_EQ(sensorTitle({.attribute = "temp1"}), "Temperature 1");
    EXPECT_EQ(sensorTitle({.attribute = "temp1", .label = "edge"}), "edge");
}

// Builds a temperature with attribute temp1 and leaves the other fields at their defaults, so only
// the label and value differ from case to case.
Sensor temp(const char* label, double value) {
    return {.kind = SensorKind::Temperature, .attribute = "temp1", .label = label, .value = value};
}

// The cases show the order of choice: on coretemp the lowest-numbered package; on k10temp Tdie,
// then Tctl; on zenpower Tctl; otherwise the hottest temperature, with the first one winning a
// tie. Fans never count, and with no temperature there is no headline.
TEST(HwmonRulesTest, HeadlineIsTheCpuPackageElseTheHottest) {
    const Sensor fan{.kind = SensorKind::Fan, .attribute = "fan1", .value = 5000};
    const struct {
        const char* name;
        std::vector<SensorChip> chips;
        std::optional<SensorPlace> expected;
    } cases[] = {
        {"coretemp's package beats a hotter core and a hotter GPU",
         {{"amdgpu", "amdgpu", {temp("edge", 80)}},
          {"coretemp", "coretemp", {temp("Core 0", 60), temp("Package id 0", 50)}}},
         SensorPlace{1, 1}},
        {"package 0 before package 1",
         {{"coretemp", "coretemp", {temp("Package id 1", 70), temp("Package id 0", 50)}}},
         SensorPlace{0, 1}},
        {"another package where there is no package 0",
         {{"coretemp", "coretemp", {temp("Core 0", 70), temp("Package id 1", 50)}}},
         SensorPlace{0, 1}},
        {"k10temp's Tdie before Tctl",
         {{"k10temp", "k10temp", {temp("Tctl", 72), temp("Tdie", 62), temp("Tccd1", 75)}}},
         SensorPlace{0, 1}},
        {"zenpower's Tctl",
         {{"nvme", "nvme", {temp("Composite", 40)}},
          {"zenpower", "zenpower", {temp("Tccd1", 75), temp("Tctl", 62)}}},
         SensorPlace{1, 1}},
        {"a label that looks like a package on another driver counts as any sensor",
         {{"nvme", "nvme", {temp("Package id 0", 30), temp("Composite", 40)}}},
         SensorPlace{0, 1}},
        {"the hottest, fans left aside, the first of equals",
         {{"acpitz", "acpitz", {temp("", 48)}},
          {"thinkpad", "thinkpad", {fan, temp("", 51)}},
          {"nvme", "nvme", {temp("Composite", 51)}}},
         SensorPlace{1, 1}},
        {"below zero is still the hottest of one",
         {{"acpitz", "acpitz", {temp("", -5)}}},
         SensorPlace{0, 0}},
        {"fans alone", {{"thinkpad", "thinkpad", {fan}}}, std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(headline(c.chips), c.expected) << c.name;
    }
}

} // namespace
} // namespace velto
