#pragma once

namespace velto {

/// How far beyond its thresholds a reading is, in rising order: the numbers compare, so
/// that Critical > Warning > Normal.
enum class AlertLevel {
    Normal = 0,
    Warning = 1,
    Critical = 2,
};

} // namespace velto
