#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace velto::platform {

/**
 * The window of a Popover: frameless, sized to its content, and, as a
 * Qt::Popup, closed by a press outside it. The window system gives that press
 * to the popup, which holds the pointer; once the popup has closed, a press
 * over another of the application's windows is passed on to it, so that one
 * click on another reading closes this popover and opens that one.
 */
class PopoverWindow final : public QWidget {
    Q_OBJECT
public:
    explicit PopoverWindow(std::function<void()> hidden);
    ~PopoverWindow() override;

    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    void setTransient(bool transient);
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
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    /// Delivers @p press, which closed the popup, to @p under's window.
    static void passOnPress(QWidget& under, const QMouseEvent& press);

    std::function<void()> m_hidden;
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_content;
};

} // namespace velto::platform
