#pragma once

#include <QString>

namespace velto::platform {

/// The words a tray item carries beside its image. Pure.
namespace TrayLabel {

/**
 * The widest label expected, so that a host can keep the label's width
 * steady: @p text with every digit written as "8". It replaces @p previous
 * only when it is longer, so the guide never shrinks and never jitters.
 */
QString guide(const QString& text, const QString& previous);

} // namespace TrayLabel
} // namespace velto::platform
