/*
 * Formats a memory size in binary units. Values below 1024 are counted in bytes. Otherwise the
 * value is divided by 1024 until it is under 1024 or reaches EiB, then printed with that unit's
 * decimals and trailing zeros trimmed. A result that rounds up to 1024 moves one unit higher.
 */
#include <VeltoPluginKit/ByteCountFormat.h>

#include <VeltoPluginKit/FixedText.h>
#include <array>
#include <charconv>
#include <cstddef>
#include <string>

namespace velto::ByteCountFormat {
namespace {

struct Unit {
    const char* name;
    int decimals;
};

// Each unit's decimals are the most digits shown; the fixed helper then drops trailing zeros.
constexpr std::array<Unit, 6> kUnits{{
    {"KiB", 0},
    {"MiB", 1},
    {"GiB", 2},
    {"TiB", 2},
    {"PiB", 2},
    {"EiB", 2},
}};

constexpr double kStep = 1024.0;

// @p value with @p decimals digits after the point, trailing zeros and a bare point
// dropped; the point is "." whatever the locale.
std::string fixed(double value, int decimals) {
    std::string text = FixedText::string(value, decimals);
    // An empty result from FixedText is shown as "0".
    if (text.empty()) {
        return "0";
    }
    if (text.find('.') != std::string::npos) {
        // Zeros are trimmed only after a point, so "100" keeps its zeros.
        while (text.back() == '0') {
            text.pop_back();
        }
        if (text.back() == '.') {
            text.pop_back();
        }
    }
    return text;
}

double parsed(std::string_view text) {
    double value = 0.0;
    // If parsing fails, value stays 0.0.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

} // namespace

QString memory(std::uint64_t bytes) {
    // An input of 1 gives "1 byte" and 0 gives "0 bytes".
    if (bytes < 1024) {
        return bytes == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(bytes);
    }
    std::size_t unit = 0;
    double value = static_cast<double>(bytes) / kStep;
    while (value >= kStep && unit + 1 < kUnits.size()) {
        value /= kStep;
        ++unit;
    }
    std::string text = fixed(value, kUnits[unit].decimals);
    // 1023.96 MiB rounds to 1024.0: that is 1 GiB.
    if (parsed(text) >= kStep && unit + 1 < kUnits.size()) {
        value /= kStep;
        ++unit;
        text = fixed(value, kUnits[unit].decimals);
    }
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())) +
           QLatin1Char(' ') + QLatin1String(kUnits[unit].name);
}

} // namespace velto::ByteCountFormat
