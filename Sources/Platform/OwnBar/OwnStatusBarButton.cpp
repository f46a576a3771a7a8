/*
 * Draws one bar button as a child widget of the strip, showing an image or a title, and holds
 * subviews that belong to their callers. A left press followed by a release inside the button runs
 * its action. Any change that can alter the button's width calls the contentChanged callback: a
 * new title or image, an added subview, or a subview that moves, resizes, shows or hides, as seen
 * by the event filter. The bar then measures contentWidth. The screen frame is set by the bar and
 * reported back through itemWindow.
 */
#include "OwnBar/OwnStatusBarButton.h"

#include "StatusBar/HostingView.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace velto::platform {

namespace {

// Room on either side of a title or image in a variable-length item.
constexpr double kContentPadding = 4.0;

} // namespace

OwnStatusBarButton::OwnStatusBarButton(QWidget* barWindow, std::function<void()> contentChanged)
    : QWidget(barWindow), m_contentChanged(std::move(contentChanged)) {
    // Qt sends hover enter and leave events and repaints the widget when the pointer enters or
    // leaves it.
    setAttribute(Qt::WA_Hover);
}

OwnStatusBarButton::~OwnStatusBarButton() {
    // Subviews belong to whoever added them; hand them back before Qt deletes children.
    for (const QPointer<QWidget>& view : m_subviews) {
        // Views already deleted, or moved to another parent since they were added, are left alone.
        if (!view || view->parentWidget() != this)
            continue;
        view->removeEventFilter(this);
        // Plain views are unparented here so that Qt's deletion of children does not destroy them.
        if (auto* hosting = qobject_cast<HostingView*>(view.data()))
            hosting->removeFromSuperview();
        else
            view->setParent(nullptr);
    }
}

void OwnStatusBarButton::setTitle(const QString& title) {
    // An equal title returns early, so setting it again neither repaints nor triggers a relayout.
    // setImage has no such check.
    if (title == m_title)
        return;
    m_title = title;
    update();
    if (m_contentChanged)
        m_contentChanged();
}

void OwnStatusBarButton::setImage(const QPixmap& image) {
    m_image = image;
    update();
    if (m_contentChanged)
        m_contentChanged();
}

void OwnStatusBarButton::addSubview(QWidget* view) {
    if (!view || view == this)
        return;
    // Dropping null entries and any earlier entry for the same view keeps each view listed once,
    // even when it is added twice.
    std::erase_if(m_subviews,
                  [view](const QPointer<QWidget>& entry) { return !entry || entry == view; });
    if (auto* hosting = qobject_cast<HostingView*>(view)) {
        hosting->moveToSuperview(this);
    } else {
        // setParent hides a widget. So only a view hidden explicitly stays hidden; a view that was
        // simply never shown is made visible.
        const bool hiddenOnPurpose =
            view->isHidden() && view->testAttribute(Qt::WA_WState_ExplicitShowHide);
        view->setParent(this);
        view->setVisible(!hiddenOnPurpose);
    }
    m_subviews.emplace_back(view);
    // The filter lets the button see the view's move, resize, show and hide events.
    view->installEventFilter(this);
    if (m_contentChanged)
        m_contentChanged();
}

std::vector<QWidget*> OwnStatusBarButton::subviews() const {
    std::vector<QWidget*> views;
    for (const QPointer<QWidget>& view : m_subviews)
        if (view && view->parentWidget() == this)
            views.push_back(view.data());
    return views;
}

std::optional<StatusItemWindow> OwnStatusBarButton::itemWindow() const {
    if (!m_screenFrame)
        return std::nullopt;
    return StatusItemWindow{*m_screenFrame, Screen::main()};
}

void OwnStatusBarButton::performClick() {
    if (!m_action)
        return;
    // The action may replace itself; run a copy.
    const Action action = m_action;
    action(*this);
}

double OwnStatusBarButton::contentWidth() const {
    const std::vector<QWidget*> views = subviews();
    // When subviews exist, the title and image are ignored and the width is the furthest right
    // edge of the visible views. QRect::right() is one less than left plus width, hence the +1: a
    // view at x 10 with width 20 gives 30.
    if (!views.empty()) {
        double right = 0.0;
        for (QWidget* view : views) {
            if (view->isHidden())
                continue;
            const auto* hosting = qobject_cast<const HostingView*>(view);
            right = std::max(right, hosting ? hosting->frame().right()
                                            : double(view->geometry().right() + 1));
        }
        return right;
    }
    // An image wins over a title. A 16-point-wide image gives 16 + 2 × 4 = 24. A title's advance
    // is rounded up before the padding is added.
    if (!m_image.isNull())
        return m_image.deviceIndependentSize().width() + 2 * kContentPadding;
    if (!m_title.isEmpty())
        return std::ceil(QFontMetricsF(font()).horizontalAdvance(m_title)) + 2 * kContentPadding;
    return 0.0;
}

QSize OwnStatusBarButton::sizeHint() const {
    return QSize(static_cast<int>(std::ceil(contentWidth())), height());
}

bool OwnStatusBarButton::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        // Only direct children count, so events from a view that has since moved to another parent
        // are ignored.
        if (watched->parent() == this && m_contentChanged)
            m_contentChanged();
        break;
    default:
        break;
    }
    // The base result is returned, so the watched view still receives its events.
    return QWidget::eventFilter(watched, event);
}

void OwnStatusBarButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_pressed) {
        QColor shade = palette().color(QPalette::Highlight);
        shade.setAlphaF(0.35f);
        painter.fillRect(rect(), shade);
    }
    if (!m_image.isNull()) {
        const QSizeF size = m_image.deviceIndependentSize();
        const QPointF topLeft((width() - size.width()) / 2.0, (height() - size.height()) / 2.0);
        painter.drawPixmap(topLeft, m_image);
    } else if (!m_title.isEmpty()) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect(), Qt::AlignCenter, m_title);
    }
}

void OwnStatusBarButton::mousePressEvent(QMouseEvent* event) {
    // Ignoring other buttons lets the event go on to the parent.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = true;
    update();
    event->accept();
}

void OwnStatusBarButton::mouseReleaseEvent(QMouseEvent* event) {
    // A release with no press of its own is ignored.
    if (event->button() != Qt::LeftButton || !m_pressed) {
        event->ignore();
        return;
    }
    m_pressed = false;
    update();
    event->accept();
    // Releasing outside the button cancels: the pressed shading clears, but no click runs.
    if (rect().contains(event->position().toPoint()))
        clickAt(event->position());
}

void OwnStatusBarButton::clickAt(const QPointF& location) {
    // The action may read where it was clicked, and only while it runs.
    m_clickLocation = location;
    performClick();
    // Clearing the location after the action leaves clickLocation empty for calls to performClick
    // that do not come from a mouse.
    m_clickLocation.reset();
}

} // namespace velto::platform
