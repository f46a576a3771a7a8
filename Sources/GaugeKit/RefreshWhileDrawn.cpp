/*
 * Refreshes the view at once when its source changes, as long as the view has updates enabled;
 * otherwise it only sets m_owed. A later Paint event on the view clears the flag and refreshes
 * before the event goes on to the view.
 */
#include "GaugeKit/RefreshWhileDrawn.h"

#include <QEvent>
#include <QWidget>
#include <VeltoPluginKit/Observable.h>

namespace velto {

RefreshWhileDrawn::RefreshWhileDrawn(QWidget& view, Observable* source,
                                     std::function<void()> refresh)
    : QObject(&view), m_view(view), m_refresh(std::move(refresh)) {
    if (source)
        source->onChange(this, [this] { changed(); });
    m_view.installEventFilter(this);
}

void RefreshWhileDrawn::changed() {
    // Turning updates back on repaints the view, which pays what is owed.
    if (!m_view.updatesEnabled()) {
        m_owed = true;
        return;
    }
    m_owed = false;
    if (m_refresh)
        m_refresh();
}

bool RefreshWhileDrawn::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_view && event->type() == QEvent::Paint && m_owed) {
        m_owed = false;
        if (m_refresh)
            m_refresh();
    }
    // The event is never consumed, so the view still paints, now with the refreshed contents.
    return QObject::eventFilter(watched, event);
}

} // namespace velto
