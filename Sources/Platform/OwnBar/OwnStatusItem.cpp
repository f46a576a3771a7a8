/*
 * Keeps one item's length, visibility and autosave name, and owns its button. A setter that
 * actually changes the length or visibility lays the bar out again. The button's content callback
 * does so only while the length is variable. frame reads back the screen frame that the bar last
 * gave the button.
 */
#include "OwnBar/OwnStatusItem.h"

#include "OwnBar/OwnStatusBar.h"
#include "OwnBar/OwnStatusBarButton.h"

#include <cmath>

namespace velto::platform {

namespace {

bool isVariable(double length) {
    // Uses the same test as OwnBarLayout::resolvedLength: a length is variable when it is neither
    // finite and non-negative nor the square marker.
    return !(std::isfinite(length) && length >= 0.0) && length != StatusItem::kSquareLength;
}

} // namespace

OwnStatusItem::OwnStatusItem(OwnStatusBar& bar, QWidget* barWindow, double length)
    : m_bar(bar), m_length(length) {
    // Only a variable-length item follows its content's width.
    m_button = std::make_unique<OwnStatusBarButton>(barWindow, [this] {
        if (isVariable(m_length))
            m_bar.relayout();
    });
}

OwnStatusItem::~OwnStatusItem() = default;

void OwnStatusItem::setVisible(bool visible) {
    ++m_visibilityAssignments;
    if (visible == m_visible)
        return;
    m_visible = visible;
    m_bar.relayout();
}

void OwnStatusItem::setLength(double length) {
    ++m_lengthAssignments;
    // NaN never equals itself, so two NaNs are compared separately. Without this, every NaN
    // assignment would trigger a relayout.
    if (length == m_length || (std::isnan(length) && std::isnan(m_length)))
        return;
    m_length = length;
    m_bar.relayout();
}

StatusBarButton* OwnStatusItem::button() {
    return m_button.get();
}

std::optional<QRectF> OwnStatusItem::frame() const {
    const std::optional<StatusItemWindow> window = m_button->itemWindow();
    if (!window)
        return std::nullopt;
    return window->frame;
}

} // namespace velto::platform
