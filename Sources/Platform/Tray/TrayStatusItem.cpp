#include "Tray/TrayStatusItem.h"

#include "OwnBar/OwnStatusBarButton.h"
#include "OwnBar/OwnStatusItem.h"
#include "StatusBar/StatusItemPicture.h"
#include "Tray/StatusNotifierItem.h"
#include "Tray/TrayIcons.h"
#include "Tray/TrayLabel.h"
#include "Tray/TrayStatusBar.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace velto::platform {

namespace {

const QString kAppTitle = QStringLiteral("velto");

// The name an item goes by: the tool tip of its one reading. The gear, and
// the combined item with several readings, go by the application's name.
QString nameShownIn(const OwnStatusBarButton& button) {
    QString name;
    int readings = 0;
    for (const QWidget* subview : button.subviews()) {
        if (!subview || subview->isHidden() || subview->toolTip().isEmpty())
            continue;
        name = subview->toolTip();
        ++readings;
    }
    return readings == 1 ? name : QString();
}

} // namespace

TrayStatusItem::TrayStatusItem(TrayStatusBar& bar, OwnStatusItem& ownItem, int number)
    : m_bar(bar), m_ownItem(ownItem), m_number(number) {
    m_ownItem.ownButton().installEventFilter(this);
}

TrayStatusItem::~TrayStatusItem() {
    m_ownItem.ownButton().removeEventFilter(this);
}

QString TrayStatusItem::autosaveName() const {
    return m_ownItem.autosaveName();
}

void TrayStatusItem::setAutosaveName(const QString& name) {
    m_ownItem.setAutosaveName(name);
    if (m_exported)
        m_exported->setId(name);
}

bool TrayStatusItem::isVisible() const {
    return m_ownItem.isVisible();
}

void TrayStatusItem::setVisible(bool visible) {
    m_ownItem.setVisible(visible);
    scheduleSync();
}

double TrayStatusItem::length() const {
    return m_ownItem.length();
}

void TrayStatusItem::setLength(double length) {
    m_ownItem.setLength(length);
}

StatusBarButton* TrayStatusItem::button() {
    return m_ownItem.button();
}

std::optional<QRectF> TrayStatusItem::frame() const {
    return m_ownItem.frame();
}

void TrayStatusItem::setPicture(std::shared_ptr<StatusItemPicture> picture) {
    m_picture = std::move(picture);
    m_shownFace.clear();
    m_shownDrawing = QImage();
    paintButtonOnlyWhenSeen();
    scheduleSync();
}

void TrayStatusItem::paintButtonOnlyWhenSeen() {
    // In the tray an item with a picture shows the picture: its button, on the bar
    // kept off screen, would repaint whatever it holds at every change for no one.
    // Leaving the tray paints it again at once.
    OwnStatusBarButton& button = m_ownItem.ownButton();
    const bool seen = !m_picture || !m_exported;
    if (button.updatesEnabled() != seen)
        button.setUpdatesEnabled(seen);
}

bool TrayStatusItem::buttonPaints() const {
    return m_ownItem.ownButton().updatesEnabled();
}

void TrayStatusItem::pictureChanged() {
    if (m_picture)
        scheduleSync();
}

void TrayStatusItem::exportToTray() {
    if (!m_exported) {
        const QPointer<TrayStatusItem> self(this);
        StatusNotifierItem::Requests requests;
        requests.activate = [self](int x, int y) {
            if (self)
                self->m_bar.activate(*self, x, y);
        };
        requests.secondaryActivate = [self](int x, int y) {
            if (self)
                self->m_bar.activateSecondary(*self, x, y);
        };
        requests.contextMenu = requests.secondaryActivate;
        m_exported = std::make_unique<StatusNotifierItem>(m_number, std::move(requests));
        m_exported->setId(autosaveName());
        // A new bus object has shown nothing yet.
        m_shownFace.clear();
        m_shownDrawing = QImage();
        paintButtonOnlyWhenSeen();
    }
    syncNow();
}

void TrayStatusItem::withdrawFromTray() {
    // Closing the item's own connection releases its bus name, which tells
    // the watcher and every host at once.
    m_exported.reset();
    paintButtonOnlyWhenSeen();
}

void TrayStatusItem::scheduleSync() {
    if (m_syncScheduled || !m_exported || !m_bar.isInTray())
        return;
    m_syncScheduled = true;
    QTimer::singleShot(0, this, [this] { syncNow(); });
}

void TrayStatusItem::syncNow() {
    m_syncScheduled = false;
    if (!m_exported || !m_bar.isInTray())
        return;
    OwnStatusBarButton& button = m_ownItem.ownButton();
    const bool visible = m_ownItem.isVisible();
    const bool hasReading = !button.subviews().empty();
    m_exported->setCategory(hasReading || button.title().isEmpty()
                                ? QStringLiteral("Hardware")
                                : QStringLiteral("SystemServices"));
    m_exported->setStatus(visible ? QStringLiteral("Active") : QStringLiteral("Passive"));
    // A hidden item keeps what it showed last; it is drawn again once shown.
    if (!visible)
        return;

    QString label;
    QString description;
    if (m_picture) {
        // Drawn again only when what it shows changed.
        QByteArray face = m_picture->face();
        if (face.isEmpty() || face != m_shownFace) {
            m_pixmaps = TrayIcons::ofPicture(*m_picture, TrayIcons::screensRatio(), &m_sheet);
            m_shownFace = std::move(face);
            ++m_drawnCount;
        }
        label = m_picture->label();
        description = m_picture->description();
    } else {
        if (button.width() <= 0 || button.height() <= 0)
            return;
        m_rendering = true;
        // The greatest height first: where it is as before, so is every other.
        QImage largest = TrayIcons::drawn(button, TrayIcons::kHeights.back());
        if (m_shownDrawing.isNull() || largest != m_shownDrawing) {
            m_pixmaps = TrayIcons::ofView(button, largest);
            m_shownDrawing = std::move(largest);
            ++m_drawnCount;
        }
        m_rendering = false;
    }
    m_labelGuide = TrayLabel::guide(label, m_labelGuide);
    const QString name = nameShownIn(button);
    const QString title = name.isEmpty() ? kAppTitle : name;

    m_exported->setTitle(title);
    m_exported->setIcon(m_pixmaps);
    m_exported->setLabel(label, m_labelGuide);
    m_exported->setToolTip(TrayToolTip{{}, {}, title, description});
}

bool TrayStatusItem::eventFilter(QObject* watched, QEvent* event) {
    // Whatever is drawn inside the button is drawn over it too, so its paint
    // events tell of every change; those of our own rendering do not count. An
    // item with a picture hears of its changes from the host instead.
    if (watched == &m_ownItem.ownButton() && event->type() == QEvent::Paint && !m_rendering &&
        !m_picture)
        scheduleSync();
    return QObject::eventFilter(watched, event);
}

} // namespace velto::platform
