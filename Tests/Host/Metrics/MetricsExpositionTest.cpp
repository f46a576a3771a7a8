/*
 * Checks the text MetricsExposition builds from gauge readings. It covers how each reading key
 * becomes a family name, labels and help text, how label values, help and numbers are escaped and
 * formatted, and how a set of readings plus velto's own cost becomes one exposition text. Readings
 * pass through nameFor, families are sorted and grouped under one HELP and TYPE line each, and
 * test::expositionFault is the strict parser every produced text must pass. The last test feeds
 * that parser broken texts, so its empty verdict means something.
 */
#include "Metrics/MetricsExposition.h"

#include "ExpositionChecker.h"

#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace velto {
namespace {

using MetricsExposition::Labels;
using MetricsExposition::OwnCost;
using MetricsExposition::Reading;
using MetricsExposition::Unit;
// Quiet NaN marks a reading with no value; the expected text in AMachineReadsAsOneSortedText shows
// such readings, and NaN plug-in costs, left out entirely.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Every key the built-in gauges write, in the unit they write it, and where it goes.
TEST(MetricsExpositionTest, EveryBuiltInReadingHasASoundName) {
    // Each row holds a key as a gauge writes it, its unit, the family nameFor must choose and the
    // labels it must pull from the key. Keys with dots inside the label part, such as
    // "disk./mnt/old.disk.used" and "network.tx.eth0.100", check that only the fixed prefix and
    // suffix are split off and the middle stays whole.
    const struct {
        const char* key;
        Unit unit;
        const char* family;
        Labels labels;
    } table[] = {
        {"cpu.total", Unit::Ratio, "velto_cpu_usage_ratio", {}},
        {"cpu.core.3", Unit::Ratio, "velto_cpu_core_usage_ratio", {{"cpu", "3"}}},
        {"ram.used", Unit::Bytes, "velto_ram_used_bytes", {}},
        {"ram.wired", Unit::Bytes, "velto_ram_wired_bytes", {}},
        {"ram.active", Unit::Bytes, "velto_ram_active_bytes", {}},
        {"ram.inactive", Unit::Bytes, "velto_ram_inactive_bytes", {}},
        {"ram.compressed", Unit::Bytes, "velto_ram_compressed_bytes", {}},
        {"ram.free", Unit::Bytes, "velto_ram_free_bytes", {}},
        {"network.rx", Unit::BytesPerSecond, "velto_network_receive_bytes_per_second", {}},
        {"network.tx", Unit::BytesPerSecond, "velto_network_transmit_bytes_per_second", {}},
        {"network.rx.eth0",
         Unit::BytesPerSecond,
         "velto_network_interface_receive_bytes_per_second",
         {{"device", "eth0"}}},
        {"network.tx.eth0.100",
         Unit::BytesPerSecond,
         "velto_network_interface_transmit_bytes_per_second",
         {{"device", "eth0.100"}}},
        {"gpu.utilization", Unit::Ratio, "velto_gpu_utilization_ratio", {}},
        {"gpu.1.utilization", Unit::Ratio, "velto_gpu_device_utilization_ratio", {{"gpu", "1"}}},
        {"sensors.coretemp.package",
         Unit::Celsius,
         "velto_sensors_temperature_celsius",
         {{"chip", "coretemp"}, {"sensor", "package"}}},
        {"sensors.thinkpad.fan1",
         Unit::RevolutionsPerMinute,
         "velto_sensors_fan_rpm",
         {{"chip", "thinkpad"}, {"sensor", "fan1"}}},
        {"disk./home.used", Unit::Ratio, "velto_disk_used_ratio", {{"mountpoint", "/home"}}},
        {"disk./.used", Unit::Ratio, "velto_disk_used_ratio", {{"mountpoint", "/"}}},
        {"disk./mnt/old.disk.used",
         Unit::Ratio,
         "velto_disk_used_ratio",
         {{"mountpoint", "/mnt/old.disk"}}},
        {"disk.read", Unit::BytesPerSecond, "velto_disk_read_bytes_per_second", {}},
        {"disk.write", Unit::BytesPerSecond, "velto_disk_write_bytes_per_second", {}},
        {"disk.nvme0n1.read",
         Unit::BytesPerSecond,
         "velto_disk_device_read_bytes_per_second",
         {{"device", "nvme0n1"}}},
        {"disk.sda.write",
         Unit::BytesPerSecond,
         "velto_disk_device_write_bytes_per_second",
         {{"device", "sda"}}},
        {"battery.BAT0.charge", Unit::Ratio, "velto_battery_charge_ratio", {{"battery", "BAT0"}}},
        {"battery.BAT0.timeToEmpty",
         Unit::Seconds,
         "velto_battery_time_to_empty_seconds",
         {{"battery", "BAT0"}}},
        {"battery.BAT1.timeToFull",
         Unit::Seconds,
         "velto_battery_time_to_full_seconds",
         {{"battery", "BAT1"}}},
        {"battery.BAT0.power", Unit::Watts, "velto_battery_power_watts", {{"battery", "BAT0"}}},
        {"battery.BAT0.health", Unit::Ratio, "velto_battery_health_ratio", {{"battery", "BAT0"}}},
        {"battery.charge", Unit::Ratio, "velto_battery_combined_charge_ratio", {}},
        {"battery.timeToEmpty", Unit::Seconds, "velto_battery_combined_time_to_empty_seconds", {}},
        {"battery.power", Unit::Watts, "velto_battery_combined_power_watts", {}},
        {"battery.BAT1.discharging",
         Unit::Count,
         "velto_battery_discharging",
         {{"battery", "BAT1"}}},
        {"remote.up", Unit::Count, "velto_remote_hosts_up", {}},
        {"remote.cpu", Unit::Ratio, "velto_remote_busiest_cpu_usage_ratio", {}},
        {"remote.10.0.0.5:9100.cpu",
         Unit::Ratio,
         "velto_remote_cpu_usage_ratio",
         {{"instance", "10.0.0.5:9100"}}},
        {"remote.nas.up", Unit::Count, "velto_remote_up", {{"instance", "nas"}}},
        {"remote.nas.memory", Unit::Ratio, "velto_remote_memory_used_ratio", {{"instance", "nas"}}},
        {"remote.build.lan:9100.tx",
         Unit::BytesPerSecond,
         "velto_remote_network_transmit_bytes_per_second",
         {{"instance", "build.lan:9100"}}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.key);
        // The third argument is the reading's own label; a known key must get its rule's help text
        // instead, so the help must differ from "label".
        const auto name = MetricsExposition::nameFor(row.key, row.unit, "label");
        EXPECT_TRUE(name.known);
        EXPECT_EQ(name.family, row.family);
        EXPECT_EQ(name.labels, row.labels);
        EXPECT_FALSE(name.help.empty());
        EXPECT_NE(name.help, "label");
    }
}

// A key no rule knows, or a known key in a unit its rule does not expect, still gives a
// valid family that keeps the key.
TEST(MetricsExpositionTest, UnknownKeysFallBackToTheirKey) {
    // Each key either matches no rule, or matches one in the wrong unit or with a part the rule
    // rejects, such as a non-numeric core or gpu index or an empty remote instance.
    const struct {
        const char* key;
        Unit unit;
        const char* family;
    } table[] = {
        {"weather.out-side", Unit::Celsius, "velto_weather_out_side_celsius"},
        {"mail.unread", Unit::Count, "velto_mail_unread"},
        {"x..y.", Unit::Bytes, "velto_x_y_bytes"},
        {"3d.load", Unit::Ratio, "velto_3d_load_ratio"},
        {"ümlaut.ß", Unit::Watts, "velto_mlaut_watts"},
        {"cpu.total", Unit::Bytes, "velto_cpu_total_bytes"},
        {"cpu.core.x", Unit::Ratio, "velto_cpu_core_x_ratio"},
        {"gpu.a.utilization", Unit::Ratio, "velto_gpu_a_utilization_ratio"},
        {"sensors.lonely", Unit::Celsius, "velto_sensors_lonely_celsius"},
        {"sensors.chip.volt", Unit::Watts, "velto_sensors_chip_volt_watts"},
        {"disk.sda.used", Unit::Ratio, "velto_disk_sda_used_ratio"},
        {"remote..cpu", Unit::Ratio, "velto_remote_cpu_ratio"},
        {"remote.nas.rx", Unit::Bytes, "velto_remote_nas_rx_bytes"},
        {"battery.BAT0.colour", Unit::Ratio, "velto_battery_BAT0_colour_ratio"},
        {"", Unit::Count, "velto"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.key);
        // The fallback family is "velto_" plus the key with each run of other characters turned
        // into one underscore, empty parts and bytes outside ASCII dropped, then the unit suffix.
        // For example, "x..y." in Bytes gives velto_x_y_bytes, "ümlaut.ß" in Watts gives
        // velto_mlaut_watts, and "" in Count gives plain velto, since Count adds no suffix. The
        // reading's label becomes the help.
        const auto name = MetricsExposition::nameFor(row.key, row.unit, "Outside");
        EXPECT_FALSE(name.known);
        EXPECT_EQ(name.family, row.family);
        // The whole key travels as the single "key" label, so keys that sanitise alike stay
        // distinguishable.
        EXPECT_EQ(name.labels, (Labels{{"key", row.key}}));
        EXPECT_EQ(name.help, row.key[0] ? "Outside" : "Outside");
    }
    // Two keys that sanitise alike stay two series.
    const std::vector<Reading> twins = {{"w.a-b", "A", 1, Unit::Count},
                                        {"w.a_b", "B", 2, Unit::Count}};
    // Both keys sanitise to velto_w_a_b, so they share one HELP and TYPE block whose help comes
    // from the first reading; only their key labels keep the two series apart.
    const std::string text = MetricsExposition::exposition(twins, {});
    EXPECT_EQ(text, "# HELP velto_w_a_b A\n"
                    "# TYPE velto_w_a_b gauge\n"
                    "velto_w_a_b{key=\"w.a-b\"} 1\n"
                    "velto_w_a_b{key=\"w.a_b\"} 2\n");
}

TEST(MetricsExpositionTest, EscapesLabelValuesAndHelp) {
    // Label values escape backslash, double quote and line feed; help escapes only backslash and
    // line feed, so the quote stays raw there. Bytes outside ASCII and spaces pass through
    // unchanged.
    EXPECT_EQ(MetricsExposition::escapeLabelValue("a\\b\"c\nd"), "a\\\\b\\\"c\\nd");
    EXPECT_EQ(MetricsExposition::escapeHelp("a\\b\"c\nd"), "a\\\\b\"c\\nd");
    EXPECT_EQ(MetricsExposition::escapeLabelValue("/mnt/ümlaut dir"), "/mnt/ümlaut dir");

    // A mount point full of quotes, backslashes and a line feed, and a key and help that try to
    // start lines of their own.
    const std::vector<Reading> odd = {
        {"disk./mnt/we\"ird\\na\nme.used", "x", 0.5, Unit::Ratio},
        {"plug.in\"jection\n# TYPE evil gauge", "two\nlines \\ help", 1, Unit::Count},
    };
    const std::string text = MetricsExposition::exposition(odd, {});
    // The mount point keeps every character, only escaped: the literal backslash-n in the path
    // becomes two backslashes and n, while the real line feed becomes backslash-n.
    EXPECT_NE(text.find("velto_disk_used_ratio{mountpoint=\"/mnt/we\\\"ird\\\\na\\nme\"} 0.5\n"),
              std::string::npos)
        << text;
    // The injected "# TYPE evil gauge" ends up inside the family name, because the quote, line
    // feed, hash and spaces collapse to underscores. The help's line feed is escaped, so no extra
    // line appears.
    EXPECT_NE(text.find("# HELP velto_plug_in_jection_TYPE_evil_gauge two\\nlines \\\\ help\n"),
              std::string::npos)
        << text;
    // expositionFault returns an empty string for text it accepts and a description of the first
    // fault otherwise.
    EXPECT_EQ(test::expositionFault(text), "") << text;
}

// formatValue writes the shortest text that reads back as the same double. Whole numbers lose the
// decimal point, 0.1 + 0.2 keeps seventeen significant digits, large magnitudes use exponent form,
// and infinities use +Inf and -Inf.
TEST(MetricsExpositionTest, ValuesReadBackExactly) {
    EXPECT_EQ(MetricsExposition::formatValue(0.25), "0.25");
    EXPECT_EQ(MetricsExposition::formatValue(17179869184.0), "17179869184");
    EXPECT_EQ(MetricsExposition::formatValue(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(MetricsExposition::formatValue(-3), "-3");
    EXPECT_EQ(MetricsExposition::formatValue(1e300), "1e+300");
    EXPECT_EQ(MetricsExposition::formatValue(std::numeric_limits<double>::infinity()), "+Inf");
    EXPECT_EQ(MetricsExposition::formatValue(-std::numeric_limits<double>::infinity()), "-Inf");
}

// A machine's readings as the gauges hand them, with gaps and repeats.
std::vector<Reading> machine() {
    // Fields are key, label, value, unit and an optional fifth number. The gaps are the NaN
    // values; the repeat is the second "cpu.core.0", which the expected text drops in favour of
    // the first.
    return {
        {"cpu.total", "CPU", 0.42, Unit::Ratio, 1},
        {"cpu.core.1", "Core 2", 0.5, Unit::Ratio, 1},
        {"cpu.core.0", "Core 1", 0.25, Unit::Ratio, 1},
        {"ram.used", "Memory", 8589934592.0, Unit::Bytes, 17179869184.0},
        {"network.rx", "Download", 1250.5, Unit::BytesPerSecond},
        {"network.rx.eth0", "eth0 download", 1250.5, Unit::BytesPerSecond},
        {"gpu.utilization", "GPU", kNaN, Unit::Ratio, 1},
        {"sensors.coretemp.package", "Package", 51, Unit::Celsius, 100},
        {"disk./home.used", "/home", 0.75, Unit::Ratio, 1},
        {"battery.BAT0.timeToFull", "Battery time to full", kNaN, Unit::Seconds},
        {"cpu.core.0", "Core 1 again", 0.99, Unit::Ratio, 1},
    };
}

TEST(MetricsExpositionTest, AMachineReadsAsOneSortedText) {
    // Plug-in tick times go out as a counter keyed by plug-in name. The expected text drops
    // "broken" (NaN) and "neg" (negative) and escapes the quote in "net\"work".
    OwnCost cost;
    cost.pluginTickSeconds = {{"cpu", 1.5}, {"net\"work", 0.25}, {"broken", kNaN}, {"neg", -1}};
    cost.residentBytes = 52428800;
    const std::string text = MetricsExposition::exposition(machine(), cost);
    // Families come sorted by name, each with HELP then TYPE, while series within a family keep
    // input order, as core 1 before core 0 shows. NaN readings vanish. Of the fifth numbers, only
    // ram.used's 17179869184 appears here, as its own family velto_ram_total_bytes.
    EXPECT_EQ(text,
              "# HELP velto_cpu_core_usage_ratio Share of time each core was busy.\n"
              "# TYPE velto_cpu_core_usage_ratio gauge\n"
              "velto_cpu_core_usage_ratio{cpu=\"1\"} 0.5\n"
              "velto_cpu_core_usage_ratio{cpu=\"0\"} 0.25\n"
              "# HELP velto_cpu_usage_ratio Share of time the processors were busy, all cores "
              "together.\n"
              "# TYPE velto_cpu_usage_ratio gauge\n"
              "velto_cpu_usage_ratio 0.42\n"
              "# HELP velto_disk_used_ratio Share of each mounted file system in use.\n"
              "# TYPE velto_disk_used_ratio gauge\n"
              "velto_disk_used_ratio{mountpoint=\"/home\"} 0.75\n"
              "# HELP velto_network_interface_receive_bytes_per_second Bytes received per "
              "second on each interface.\n"
              "# TYPE velto_network_interface_receive_bytes_per_second gauge\n"
              "velto_network_interface_receive_bytes_per_second{device=\"eth0\"} 1250.5\n"
              "# HELP velto_network_receive_bytes_per_second Bytes received per second, all "
              "interfaces together.\n"
              "# TYPE velto_network_receive_bytes_per_second gauge\n"
              "velto_network_receive_bytes_per_second 1250.5\n"
              "# HELP velto_plugin_tick_seconds_total Processor time spent in each plug-in's "
              "ticks.\n"
              "# TYPE velto_plugin_tick_seconds_total counter\n"
              "velto_plugin_tick_seconds_total{plugin=\"cpu\"} 1.5\n"
              "velto_plugin_tick_seconds_total{plugin=\"net\\\"work\"} 0.25\n"
              "# HELP velto_process_resident_memory_bytes Resident memory of velto.\n"
              "# TYPE velto_process_resident_memory_bytes gauge\n"
              "velto_process_resident_memory_bytes 52428800\n"
              "# HELP velto_ram_total_bytes Memory installed, as the kernel counts it.\n"
              "# TYPE velto_ram_total_bytes gauge\n"
              "velto_ram_total_bytes 17179869184\n"
              "# HELP velto_ram_used_bytes Memory in use.\n"
              "# TYPE velto_ram_used_bytes gauge\n"
              "velto_ram_used_bytes 8589934592\n"
              "# HELP velto_sensors_temperature_celsius Temperature of each hardware sensor.\n"
              "# TYPE velto_sensors_temperature_celsius gauge\n"
              "velto_sensors_temperature_celsius{chip=\"coretemp\",sensor=\"package\"} 51\n");
    // No readings and a default OwnCost give an empty string, without even HELP or TYPE lines.
    EXPECT_EQ(MetricsExposition::exposition({}, {}), "");
}

// The text parses as the format, by a strict checker here and by Prometheus' own tool.
TEST(MetricsExpositionTest, TheTextParsesAsTheFormat) {
    // Adds a fallback key with a quote and line feed in its help, a combined battery reading and a
    // fan speed, so both parsers see these paths alongside the built-in families.
    std::vector<Reading> all = machine();
    all.push_back({"weather.out-side", "Out\"side\n", -4.5, Unit::Celsius});
    all.push_back({"battery.charge", "Battery", 1, Unit::Ratio});
    all.push_back({"sensors.thinkpad.fan1", "Fan", 2400, Unit::RevolutionsPerMinute});
    OwnCost cost;
    cost.pluginTickSeconds = {{"cpu", 0.5}};
    cost.residentBytes = 1 << 20;
    const std::string text = MetricsExposition::exposition(all, cost);
    EXPECT_EQ(test::expositionFault(text), "") << text;

    // promtoolCheck runs Prometheus' own checker on the text; verdict.ran is false when the tool
    // could not be started, and then the test skips instead of failing.
    const auto verdict = test::promtoolCheck(text);
    if (!verdict.ran) {
        GTEST_SKIP() << "promtool is not installed (Debian's prometheus package)";
    }
    // Exit status 0 and no output at all are required, so even a warning from the tool fails the
    // test.
    EXPECT_EQ(verdict.status, 0) << verdict.output;
    EXPECT_EQ(verdict.output, "");
}

// The checker itself refuses what a scraper refuses.
TEST(MetricsExpositionTest, TheCheckerRefusesBrokenTexts) {
    // Each text breaks one rule, named beside it; the last puts series of "a" both before and
    // after "b", splitting family a.
    for (const char* broken : {
             "# TYPE a gauge\na 1",                             // no final line feed
             "a 1\n",                                           // no TYPE
             "# TYPE a gauge\na{b=\"c\nd\"} 1\n",               // raw line feed in a value
             "# TYPE a gauge\na{b=\"c\\x\"} 1\n",               // unknown escape
             "# TYPE a gauge\na{b=\"1\",b=\"2\"} 1\n",          // label twice
             "# TYPE a gauge\na{b=\"1\"} 1\na{b=\"1\"} 2\n",    // series twice
             "# TYPE a gauge\na one\n",                         // bad value
             "# TYPE a.b gauge\n",                              // bad name
             "# TYPE a gauge\n# TYPE b gauge\na 1\nb 1\na 2\n", // family split
         }) {
        // A non-empty verdict means the checker found the fault.
        EXPECT_NE(test::expositionFault(broken), "") << broken;
    }
}

} // namespace
} // namespace velto
