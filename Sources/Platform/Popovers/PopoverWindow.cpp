#include "Popovers/PopoverWindow.h"

#include "Popovers/OutsidePress.h"
#include "Popovers/RootPressWatcher.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWindow>

namespace velto::platform {

namespace {

constexpr Qt::WindowFlags kTransientFlags = Qt::Popup | Qt::FramelessWindowHint;
constexpr Qt::WindowFlags kStayingFlags =
    Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
// Transient, holding no pointer: above everything and, like a popup, out of
// the window manager's hands, so that it neither gets a frame nor takes focus.
constexpr Qt::WindowFlags kLeavingPointerFlags = kStayingFlags | Qt::BypassWindowManagerHint;
// The one-pixel outline drawn around the content.
constexpr int kBorder = 1;

bool& pointerLeftToOthers() {
    static bool leftToOthers = false;
    return leftToOthers;
}

// The popup closed last by a press outside it, and when; forgotten at the
// next press, which begins another click.
struct OutsideClose {
    QPointer<const QWidget> popup;
    QElapsedTimer since;
    bool passingOn = false; // the closing press is being passed on
};

OutsideClose& lastOutsideClose() {
    static OutsideClose close;
    return close;
}

class NextPressForgets final : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress && !lastOutsideClose().passingOn)
            lastOutsideClose().popup = nullptr;
        return false;
    }
};

void noteOutsideClose(const QWidget* popup) {
    static QPointer<NextPressForgets> forgetting;
    if (!forgetting && qApp) {
        forgetting = new NextPressForgets;
        forgetting->setParent(qApp);
        qApp->installEventFilter(forgetting);
    }
    lastOutsideClose().popup = popup;
    lastOutsideClose().since.start();
}

} // namespace

PopoverWindow::PopoverWindow(std::function<void()> hidden)
    : QWidget(nullptr, kStayingFlags), m_hidden(std::move(hidden)),
      m_layout(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("veltoPopover"));
    setAutoFillBackground(true);
    m_layout->setContentsMargins(kBorder, kBorder, kBorder, kBorder);
    m_layout->setSpacing(0);
    // The window always takes its content's own size.
    m_layout->setSizeConstraint(QLayout::SetFixedSize);
}

PopoverWindow::~PopoverWindow() {
    m_hidden = nullptr;
    stopWatching();
}

void PopoverWindow::setPointerLeftToOthers(bool leftToOthers) {
    pointerLeftToOthers() = leftToOthers;
}

void PopoverWindow::setContent(QWidget* content) {
    if (m_content == content)
        return;
    delete m_content.data();
    m_content = content;
    if (content)
        m_layout->addWidget(content);
}

void PopoverWindow::setTransient(bool transient) {
    m_leavesPointer = transient && pointerLeftToOthers() && RootPressWatcher::shared();
    const Qt::WindowFlags wanted = m_leavesPointer ? kLeavingPointerFlags
                                   : transient     ? kTransientFlags
                                                   : kStayingFlags;
    if (windowFlags() != wanted)
        setWindowFlags(wanted);
    setAttribute(Qt::WA_ShowWithoutActivating, m_leavesPointer);
}

void PopoverWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_leavesPointer || m_watcher)
        return;
    m_watcher = RootPressWatcher::shared();
    if (!m_watcher)
        return;
    QPointer<PopoverWindow> self(this);
    RootPressWatcher::Listener listener;
    listener.pressed = [self](const RootPressWatcher::Press& press) {
        if (!self || !self->isVisible())
            return;
        const auto window = static_cast<std::uint32_t>(self->winId());
        if (!OutsidePress::closesPopover(press.button, press.windowUnderPointer, window) ||
            self->ownsWindow(press.windowUnderPointer))
            return;
        noteOutsideClose(self);
        self->close();
    };
    // The pointer rests on the tray host's icon, which the host then explains
    // in a tooltip right where the popover is: the popover stays on top.
    listener.mapped = [self](std::uint32_t window) {
        if (self && self->isVisible() && window != static_cast<std::uint32_t>(self->winId()) &&
            !self->ownsWindow(window))
            self->raise();
    };
    m_watcher->listen(this, std::move(listener));
    // Escape closes it as it closes a popup, which holds the keyboard too.
    // The show event comes before the window is on screen, and X gives the
    // keyboard only to a window that is: the grab waits for the event loop.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_watcher && isVisible())
                grabKeyboard();
        },
        Qt::QueuedConnection);
}

bool PopoverWindow::ownsWindow(std::uint32_t window) const {
    if (window == 0)
        return false;
    for (const QWidget* top : QApplication::topLevelWidgets()) {
        if (top == this || !top->isVisible() || !top->internalWinId() ||
            static_cast<std::uint32_t>(top->internalWinId()) != window)
            continue;
        for (const QWidget* up = top->parentWidget(); up; up = up->parentWidget())
            if (up == this)
                return true;
    }
    return false;
}

void PopoverWindow::stopWatching() {
    if (!m_watcher)
        return;
    m_watcher->unlisten(this);
    m_watcher = nullptr;
    releaseKeyboard();
}

void PopoverWindow::keyPressEvent(QKeyEvent* event) {
    if (m_leavesPointer && event->matches(QKeySequence::Cancel)) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PopoverWindow::hideEvent(QHideEvent* event) {
    stopWatching();
    QWidget::hideEvent(event);
    if (m_hidden)
        m_hidden();
}

bool PopoverWindow::takeOutsideClose(int milliseconds) {
    OutsideClose& close = lastOutsideClose();
    const bool closedThis = close.popup == this && close.since.isValid();
    const bool closed = OutsidePress::isClickThatClosedIt(
        closedThis, closedThis ? close.since.elapsed() : 0, milliseconds);
    if (closed)
        close.popup = nullptr;
    return closed;
}

void PopoverWindow::mousePressEvent(QMouseEvent* event) {
    const bool outside = windowType() == Qt::Popup && !rect().contains(event->position().toPoint());
    if (!outside) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The press is passed on below, the same way on every platform; Qt's own
    // replay (where the platform has one) would hand it on a second time.
    setAttribute(Qt::WA_NoMouseReplay);
    noteOutsideClose(this);
    const QPoint global = event->globalPosition().toPoint();
    QPointer<QWidget> under = QApplication::widgetAt(global);
    if (under && under->window() == this)
        under = nullptr;
    // For a popup, Qt closes it here.
    QWidget::mousePressEvent(event);
    if (under)
        passOnPress(*under, *event);
}

void PopoverWindow::passOnPress(QWidget& under, const QMouseEvent& press) {
    QWindow* target = under.window()->windowHandle();
    if (!target || !target->isVisible())
        return;
    // The window system gave the press to the popup, which had the pointer;
    // the window beneath now gets it as if it had come there. Its release
    // follows to the same widget, as Qt sends a release where the press went.
    const QPointF global = press.globalPosition();
    const QPointF local = target->mapFromGlobal(global.toPoint());
    QMouseEvent replay(QEvent::MouseButtonPress, local, local, global, press.button(),
                       press.buttons(), press.modifiers(), press.pointingDevice());
    replay.setTimestamp(press.timestamp());
    lastOutsideClose().passingOn = true;
    QCoreApplication::sendEvent(target, &replay);
    lastOutsideClose().passingOn = false;
}

void PopoverWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace velto::platform
