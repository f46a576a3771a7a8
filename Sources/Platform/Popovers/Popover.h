#pragma once

#include "Popovers/PopoverPlacement.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <functional>
#include <memory>

class QWidget;

namespace velto::platform {

class PopoverWindow;

/**
 * A frameless popup window placed next to an anchor view, sized to its
 * content's size hint. With the transient behaviour it has Qt::Popup
 * semantics: it takes the pointer, and a press anywhere outside it closes it.
 * A press over another of the application's windows then goes on to that
 * window, so one click on another reading closes this popover and opens that
 * one; takeClickThatClosedIt() keeps the click on this popover's own
 * reading from opening it again at once. While the readings sit in a tray on
 * X11 it holds no pointer instead, so that the press goes on to the tray host
 * (see PopoverWindow).
 */
class Popover : public QObject {
    Q_OBJECT
public:
    enum class Behavior {
        ApplicationDefined = 0, ///< stays open until closed in code
        Transient = 1,          ///< closes on a press anywhere outside it
    };

    explicit Popover(QObject* parent = nullptr);
    ~Popover() override;

    /// The content, owned by the popover from now on; replaces earlier content.
    void setContent(std::unique_ptr<QWidget> content);
    QWidget* content() const;

    /// Runs each time a closed popover is about to be shown, before it is sized
    /// to its content: where content that is only needed once seen is made.
    void setAboutToShow(std::function<void()> aboutToShow);

    Behavior behavior() const { return m_behavior; }
    /// Takes effect on the next show.
    void setBehavior(Behavior behavior);

    bool isShown() const;
    /// Shows the popover at @p rect of @p anchor (the anchor's own coordinates),
    /// on the @p preferredEdge side, kept on the anchor's screen. A null anchor,
    /// or one not on screen, does nothing. Showing a shown popover moves it.
    void show(const QRectF& rect, QWidget* anchor, RectEdge preferredEdge);
    /// Closes the popover; a closed one stays closed and reports nothing.
    void performClose();
    /// True, once, for the click whose press closed the popover from outside
    /// it: that click closed it and must not open it again.
    bool takeClickThatClosedIt();

    /// The popup window, for tests and pictures.
    QWidget* window() const;
    QWidget* anchor() const { return m_anchor; }

Q_SIGNALS:
    /// After the popover closed, whoever closed it.
    void didClose(velto::platform::Popover* popover);

private:
    void windowHidden();

    std::unique_ptr<PopoverWindow> m_window;
    QPointer<QWidget> m_anchor;
    std::function<void()> m_aboutToShow;
    Behavior m_behavior = Behavior::ApplicationDefined;
    bool m_shown = false;
};

} // namespace velto::platform
