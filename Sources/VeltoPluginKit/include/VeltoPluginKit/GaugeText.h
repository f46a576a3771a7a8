#pragma once

#include <algorithm>
#include <cstddef>

namespace velto {

/// A text given as a template argument: a gauge's id, display name or symbol.
template <std::size_t N> struct GaugeText {
    constexpr GaugeText(const char (&text)[N]) { std::copy_n(text, N, value); }
    char value[N];
};

} // namespace velto
