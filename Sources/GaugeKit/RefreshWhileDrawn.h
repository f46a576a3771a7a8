#pragma once

#include <QObject>
#include <functional>

class QWidget;

namespace velto {

class Observable;

/**
 * Refreshes a status item's view after each change of its source, but only while
 * someone draws the view. Where no one does (its updates are off, as for an item the
 * tray shows as a picture drawn from its readings, on a bar kept off screen), a change
 * only marks a refresh as owed: setting texts and pixmaps that no one sees would cost
 * every tick what the picture costs. The owed refresh runs when the view is painted
 * again, before its children paint.
 */
class RefreshWhileDrawn final : public QObject {
public:
    /// Follows @p source, which may be null, for as long as @p view lives; owned by
    /// @p view. @p refresh reads the source afresh.
    RefreshWhileDrawn(QWidget& view, Observable* source, std::function<void()> refresh);

    /// Whether a change came while the view was not drawn and is still to be shown.
    bool isOwed() const { return m_owed; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void changed();

    QWidget& m_view;
    std::function<void()> m_refresh;
    bool m_owed = false;
};

} // namespace velto
