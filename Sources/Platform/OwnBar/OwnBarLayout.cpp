/*
 * Works out where the bar's items go. resolvedLength turns each entry into a width. layout adds
 * the visible widths and their gaps into the strip width, then gives out frames from the right
 * edge leftward in entry order. itemAt finds which of those frames holds a point. The functions
 * share no state: the frames from layout are what itemAt later searches.
 */
#include "OwnBar/OwnBarLayout.h"

#include "StatusBar/StatusItem.h"

#include <algorithm>
#include <cmath>

namespace velto::platform::OwnBarLayout {

double resolvedLength(const Entry& entry, double thickness) {
    // A finite, non-negative length is used as it stands, so a length of 0 gives a zero-width
    // frame. Anything else is checked against the square marker, and if it is not the marker it
    // falls to content width.
    if (std::isfinite(entry.length) && entry.length >= 0.0)
        return entry.length;
    if (entry.length == StatusItem::kSquareLength)
        return std::max(0.0, thickness);
    // Content width that is not finite counts as 0. For example, content 3 gives 8 after the
    // kEmptyItemWidth floor.
    const double content = std::isfinite(entry.contentWidth) ? entry.contentWidth : 0.0;
    return std::max(content, kEmptyItemWidth);
}

Placement layout(const std::vector<Entry>& entries, double thickness, double spacing) {
    Placement placement;
    placement.frames.resize(entries.size());
    // A negative or non-finite spacing means no gap.
    const double gap = std::isfinite(spacing) ? std::max(0.0, spacing) : 0.0;

    double total = 0.0;
    int visible = 0;
    for (const Entry& entry : entries) {
        if (!entry.visible)
            continue;
        total += resolvedLength(entry, thickness);
        ++visible;
    }
    // Gaps go only between visible items. For example, widths 20 and 30 with gap 4 give a total of
    // 54.
    if (visible > 1)
        total += gap * (visible - 1);
    placement.width = total;

    // The first entry takes the right end; each later one goes to its left.
    double right = total;
    // Continuing the example, the first item gets x 34 to 54, right drops to 30, and the second
    // gets 0 to 30. Hidden entries keep an absent frame and do not move right.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].visible)
            continue;
        const double width = resolvedLength(entries[i], thickness);
        placement.frames[i] = QRectF(right - width, 0.0, width, thickness);
        right -= width + gap;
    }
    return placement;
}

std::optional<std::size_t> itemAt(const std::vector<std::optional<QRectF>>& frames,
                                  const QPointF& point) {
    // Absent frames are skipped. Because the test is half-open, a zero-width frame never matches
    // any point.
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (!frames[i])
            continue;
        const QRectF& frame = *frames[i];
        if (point.x() >= frame.left() && point.x() < frame.right() && point.y() >= frame.top() &&
            point.y() < frame.bottom())
            return i;
    }
    return std::nullopt;
}

} // namespace velto::platform::OwnBarLayout
