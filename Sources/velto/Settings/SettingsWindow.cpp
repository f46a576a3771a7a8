/*
 * Hosts the settings content in a fixed-size top-level window. It places the window through a
 * coordinate system converted against the primary screen, or centres it on that screen. The
 * window's size follows its content, and the size is recomputed on each content swap.
 */
#include "Settings/SettingsWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <Screens/ScreenCoordinates.h>

namespace velto {

namespace {

QRectF primaryGeometry() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    // Without a primary screen the conversions get an empty rectangle.
    return primary ? QRectF(primary->geometry()) : QRectF();
}

} // namespace

SettingsWindow::SettingsWindow(std::unique_ptr<QWidget> content)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("velto Settings"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setContentView(std::move(content));
    // With its platform window made, the frame includes the title bar and
    // borders before the first show, so the first placement measures them too.
    create();
}

SettingsWindow::~SettingsWindow() = default;

void SettingsWindow::setContentView(std::unique_ptr<QWidget> content) {
    // The old content is removed from the layout and deleted before the new content is added.
    if (m_content) {
        layout()->removeWidget(m_content);
        delete m_content;
        m_content = nullptr;
    }
    if (content) {
        // The window takes ownership through release, and the layout makes it a child of the
        // window.
        m_content = content.release();
        layout()->addWidget(m_content);
    }
    fitToContent();
}

void SettingsWindow::fitToContent() {
    // The window is never smaller than kWidth by kHeight, and it grows to the content's hint or
    // minimum size if either is larger.
    QSize size(kWidth, kHeight);
    if (m_content) {
        // Size hints are final only once the style has polished the content.
        ensurePolished();
        layout()->activate();
        size = size.expandedTo(layout()->totalSizeHint()).expandedTo(layout()->totalMinimumSize());
    }
    setFixedSize(size);
}

QRectF SettingsWindow::frameRect() const {
    return platform::ScreenCoordinates::fromQt(QRectF(frameGeometry()), primaryGeometry());
}

void SettingsWindow::setFrameOrigin(QPointF origin) {
    // The origin is the lower left corner, so the frame height is needed to find the top left
    // corner that Qt moves to.
    const QPointF topLeft = platform::ScreenCoordinates::topLeftForOrigin(
        origin, frameGeometry().height(), primaryGeometry());
    move(topLeft.toPoint());
}

void SettingsWindow::center() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return;
    QRect frame = frameGeometry();
    // Centres the whole frame on the primary screen's available area; without a screen the window
    // is left where it is.
    frame.moveCenter(primary->availableGeometry().center());
    move(frame.topLeft());
}

} // namespace velto
