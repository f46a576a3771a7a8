#pragma once

#include "Popovers/RootPressWatcher.h"

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>

class QVBoxLayout;

namespace velto::platform {

/**
 * The window of a Popover: frameless, sized to its content, and, as a
 * Qt::Popup, closed by a press outside it. The window system gives that press
 * to the popup, which holds the pointer; once the popup has closed, a press
 * over another of the application's windows is passed on to it, so that one
 * click on another reading closes this popover and opens that one.
 *
 * A press on another application's window never reaches that window while a
 * popup holds the pointer. The tray's icons are such windows (the tray host
 * draws them), so while the readings sit in a tray on X11, a transient
 * popover holds nothing: it is a window above all others that watches every
 * press on the side (RootPressWatcher) and closes on one outside it, while
 * the press goes on to the host, whose activation of another item then opens
 * that item's popover. It holds only the keyboard, for Escape.
 */
class PopoverWindow final : public QWidget {
    Q_OBJECT
public:
    explicit PopoverWindow(std::function<void()> hidden);
    ~PopoverWindow() override;

    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    void setTransient(bool transient);
    /**
     * Whether transient popovers shown from now on leave the pointer alone
     * (see above); where presses cannot be watched without holding the
     * pointer, they stay popups.
     */
    static void setPointerLeftToOthers(bool leftToOthers);
    /// Stops reporting hides, for the owner's destruction.
    void forgetOwner() { m_hidden = nullptr; }

    /**
     * True, once, when this popup was closed by a press outside it less than
     * @p milliseconds ago and no other press came since: the click that press
     * began arrives after it (from the bar's button, or from a tray host as
     * an activation), and a click on what opened this popover must then not
     * open it again.
     */
    bool takeOutsideClose(int milliseconds = 500);

protected:
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    /**
     * Whether the top-level X window @p window is one the popover's content opened,
     * such as a context menu: a window of this application whose parent widget lies
     * inside the popover. A press on it is the popover's own, and it may lie above.
     */
    bool ownsWindow(std::uint32_t window) const;

private:
    /// Delivers @p press, which closed the popup, to @p under's window.
    static void passOnPress(QWidget& under, const QMouseEvent& press);
    void stopWatching();

    std::function<void()> m_hidden;
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_content;
    /// Set while a transient popover that leaves the pointer alone is shown.
    QPointer<RootPressWatcher> m_watcher;
    bool m_leavesPointer = false;
};

} // namespace velto::platform
