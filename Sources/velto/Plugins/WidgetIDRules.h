#pragma once

#include <QString>
#include <set>

namespace velto {

/// Which widget ids the host accepts, decided from the id alone.
namespace WidgetIDRules {

inline constexpr int kMaxLength = 64;

/// 1 to 64 characters, each a lowercase ASCII letter, a digit, '.', '_' or '-'.
bool isValid(const QString& id);

enum class Verdict { Accepted, Invalid, Duplicate };

/// Invalid first, then Duplicate when @p presented already holds the id.
Verdict judge(const QString& id, const std::set<QString>& presented);

/// The diagnostic ending for a refused id, the id shown escaped: ": widget id "…" is …".
QString refusalEnding(const QString& id, Verdict verdict);

} // namespace WidgetIDRules
} // namespace velto
