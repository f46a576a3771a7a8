#pragma once

#include "StatusBar/StatusItem.h"
#include "Tray/StatusNotifierTypes.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <functional>
#include <memory>

namespace velto::platform {

class OwnStatusItem;
class StatusNotifierItem;
class TrayStatusBar;

/**
 * An item of the tray back end. Its place, length, visibility and button are
 * those of an item of velto's own bar, which draws it; while a tray host is
 * there the same item is also exported on the bus, where its status follows
 * isVisible() (hidden items stay registered, as "Passive"). Its images and
 * label come from the picture the host gives it, drawn again only when the
 * picture's face changed; without a picture its images are the button as
 * drawn, and whatever repaints the button sends the tray what changed.
 */
class TrayStatusItem final : public QObject, public StatusItem {
    Q_OBJECT
public:
    TrayStatusItem(TrayStatusBar& bar, OwnStatusItem& ownItem, int number);
    ~TrayStatusItem() override;

    QString autosaveName() const override;
    void setAutosaveName(const QString& name) override;
    bool isVisible() const override;
    void setVisible(bool visible) override;
    double length() const override;
    void setLength(double length) override;
    StatusBarButton* button() override;
    std::optional<QRectF> frame() const override;
    void setPicture(std::shared_ptr<StatusItemPicture> picture) override;
    void pictureChanged() override;

    OwnStatusItem& ownItem() const { return m_ownItem; }
    /// The bus object, made on the first export; null before.
    StatusNotifierItem* exported() const { return m_exported.get(); }
    /// How many times the images were drawn, not kept; for tests and measurements.
    int drawnCount() const { return m_drawnCount; }
    /// False while the button, and what it holds, are not painted: in the tray, with a picture.
    bool buttonPaints() const;

    /// Puts the item on the bus (once) and brings what it shows up to date.
    void exportToTray();
    /// Takes the item off the bus: its bus name goes, so the host drops what
    /// it showed. The next exportToTray() puts it back.
    void withdrawFromTray();
    /// Sends the tray what changed, soon, once however often it is asked.
    void scheduleSync();
    /// Sends the tray what changed, now.
    void syncNow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paintButtonOnlyWhenSeen();

    TrayStatusBar& m_bar;
    OwnStatusItem& m_ownItem;
    std::unique_ptr<StatusNotifierItem> m_exported;
    std::shared_ptr<StatusItemPicture> m_picture;
    /// What the images offered last show: the picture's face, or the button drawn at the
    /// greatest height; empty when they must be drawn again.
    QByteArray m_shownFace;
    QImage m_shownDrawing;
    TrayPixmapList m_pixmaps;
    /// The image the picture's sizes are painted in, kept from one change to the next.
    QImage m_sheet;
    int m_drawnCount = 0;
    QString m_labelGuide;
    int m_number;
    bool m_syncScheduled = false;
    bool m_rendering = false;
};

} // namespace velto::platform
