/*
 * Places velto's widgets in the system status bar and keeps them laid out. present() gives each
 * new widget a Slot with a hosting view, a popover and, for widgets whose readings are followed, a
 * history chart. The slot's view is then attached either to the widget's own item or, in combined
 * mode, to one shared item that ends in a gear glyph. relayout() sets visibility, lengths and
 * frames for whichever mode is on. Combined mode is on when the compact setting asks for it, or
 * after the repeating visibility check judged items hidden; a display change can later schedule a
 * revert. Recorded readings and level changes refresh the pictures, and the gear, the combined
 * item's gear or a popover's link opens the settings window.
 */
#include "MenuBar/StatusBarController.h"

#include "MenuBar/DisplayEnvironment.h"
#include "MenuBar/MenuBarFit.h"
#include "MenuBar/PassthroughHostingView.h"
#include "MenuBar/PopoverContent.h"
#include "MenuBar/PopoverShower.h"
#include "MenuBar/ReadingPicture.h"
#include "MenuBar/StatusItemNames.h"
#include "Plugins/PluginGuard.h"
#include "Plugins/PluginLoader.h"
#include "Readings/HistoryChart.h"
#include "Readings/ReadingLevels.h"
#include "Readings/ReadingRecorder.h"
#include "Settings/SettingsPlacement.h"
#include "Settings/SettingsStore.h"
#include "Settings/SettingsView.h"
#include "Settings/SettingsWindow.h"

#include <Popovers/Popover.h>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QStandardPaths>
#include <Screens/Screen.h>
#include <Session/Application.h>
#include <StatusBar/StatusBar.h>
#include <StatusBar/StatusBarButton.h>
#include <StatusBar/StatusItem.h>
#include <algorithm>
#include <cmath>
#include <set>

namespace velto {

namespace {

// The title of the separate settings item's button and the label drawn at the end of the combined
// item.
const QString kGearTitle = QStringLiteral("\u2699");

// Half a gap on either side of a reading in the combined item is its own when
// a click is matched, so a click between two readings opens the nearer one.
constexpr double kClickWidening = MenuBarFit::slotGap / 2;

// NSPointInRect's rule: the left and top edges belong to the rectangle, the
// right and bottom ones to its neighbours.
bool holds(const QRectF& rect, const QPointF& point) {
    // The rectangle is half-open, so a point on the shared edge of two touching frames belongs to
    // exactly one of them.
    return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() &&
           point.y() < rect.bottom();
}

double wholePoints(double width) {
    // Widths are rounded up to whole points, for example 41.2 becomes 42, so content is never cut
    // off by a fraction.
    return std::ceil(width);
}

void setVisibleIfChanged(platform::StatusItem& item, bool visible) {
    // The item is only touched when the value differs, so a relayout that changes nothing makes no
    // calls into the status item.
    if (item.isVisible() != visible)
        item.setVisible(visible);
}

void setLengthIfChanged(platform::StatusItem& item, double length) {
    if (item.length() != length)
        item.setLength(length);
}

/// The text of the user's kdeglobals on KDE Plasma, where the colour scheme is kept.
QString kdeGlobals(QStringView desktop) {
    if (!ReadingIcon::isPlasma(desktop))
        return {};
    QFile file(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
               QStringLiteral("/kdeglobals"));
    // A colour scheme is a few kilobytes; anything larger is not read.
    constexpr qint64 kLargest = 256 * 1024;
    // A file that cannot be opened, or is larger than the limit, gives the same empty result as a
    // desktop other than Plasma.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kLargest)
        return {};
    // At most kLargest bytes are read, even if the file grew after its size was checked.
    return QString::fromUtf8(file.read(kLargest));
}

ReadingIcon::Panel panelShown() {
    // The panel is judged from the GTK theme, the desktop and the lightness of the application's
    // window colour. The constructor reads this once into m_panel.
    return ReadingIcon::panelOf(qEnvironmentVariable("GTK_THEME"),
                                qEnvironmentVariable("XDG_CURRENT_DESKTOP"),
                                QApplication::palette().color(QPalette::Window).lightness());
}

void setFrameIfChanged(platform::HostingView& view, const QRectF& frame) {
    if (view.frame() != frame)
        view.setFrame(frame);
}

// A detached view is never shown: it would open as a window of its own.
void setHiddenIfChanged(platform::HostingView& view, bool hidden) {
    // Hiding is always applied, but showing only happens for a view that has a parent. For
    // example, a detached view asked to show is left alone.
    if (view.isHiddenWanted() != hidden && (hidden || view.parentWidget()))
        view.setVisible(!hidden);
}

} // namespace

StatusBarController::StatusBarController(SettingsStore& settings, PluginLoader& loader,
                                         UpdateControls* updateControls)
    : StatusBarController(settings, loader, updateControls, platform::StatusBar::system(),
                          PopoverShower::shared()) {}

StatusBarController::StatusBarController(SettingsStore& settings, PluginLoader& loader,
                                         UpdateControls* updateControls,
                                         platform::StatusBar& statusBar,
                                         PopoverShower& popoverShower)
    : StatusBarController(settings, loader, updateControls, statusBar, popoverShower,
                          std::make_unique<QtDisplayEnvironment>(&statusBar)) {}

StatusBarController::StatusBarController(SettingsStore& settings, PluginLoader& loader,
                                         UpdateControls* updateControls,
                                         platform::StatusBar& statusBar,
                                         PopoverShower& popoverShower,
                                         std::unique_ptr<DisplayEnvironment> environment)
    : m_readings(std::make_unique<ReadingRecorder>([this] { return m_environment->now(); })),
      m_panel(panelShown()), m_environment(std::move(environment)), m_lifecycle(settings),
      m_settings(settings), m_loader(loader), m_updateControls(updateControls),
      m_statusBar(statusBar), m_popoverShower(popoverShower) {
    // The levels' colours in the tray and on the own bar, from one read of the scheme.
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    // The scheme is read once and used for both colour sets.
    const QString scheme = kdeGlobals(desktop);
    m_trayColours = LevelLook::coloursOf(desktop, scheme, m_panel);
    // Tray colours follow the panel, while the own bar's colours follow the application window's
    // background.
    m_barColours = LevelLook::coloursOf(
        desktop, scheme, LevelLook::backgroundOf(QApplication::palette().color(QPalette::Window)));
    // A widget whose plug-in code failed is reported through the loader's
    // diagnostics; it leaves the bar on the next turn of the loop, never in
    // the middle of the call that failed.
    m_loader.onChange(this, [this] { takeOutFailedWidgets(); });
    // Each recorded reading reaches readingsRecorded with the id of its widget.
    connect(m_readings.get(), &ReadingRecorder::recorded, this,
            &StatusBarController::readingsRecorded);
}

StatusBarController::~StatusBarController() = default;

void StatusBarController::present(const WidgetList& widgets) {
    // A batch may repeat an id too; its first widget wins, like an earlier batch's.
    std::set<QString> presented;
    // Ids that are already presented are seeded first, so a repeated id is dropped both across
    // batches and within this one.
    for (const auto& widget : m_widgets)
        presented.insert(widget->id());
    WidgetList kept;
    for (const auto& widget : widgets) {
        if (widget && presented.insert(widget->id()).second)
            kept.push_back(widget);
    }
    if (kept.empty())
        return;
    m_widgets.insert(m_widgets.end(), kept.begin(), kept.end());

    if (m_settings.compactMenuBar() && !m_isCombined)
        setCombined(true);

    // Every stored closure checks this guard, so a callback arriving after the controller is
    // destroyed does nothing.
    const QPointer<StatusBarController> self(this);
    for (const auto& widget : kept) {
        auto slot = std::make_shared<Slot>();
        slot->widget = widget;
        slot->hosting = std::make_unique<PassthroughHostingView>(widget->menuBarView());
        slot->popover = std::make_unique<platform::Popover>();

        PassthroughHostingView* hosting = slot->hosting.get();
        // Tray hosts show this as the item's name.
        hosting->setToolTip(widget->displayName());
        // The slot is shared only through the map. Closures hold it weakly, so they do not keep a
        // removed slot alive.
        const std::weak_ptr<Slot> weakSlot = slot;
        const QPointer<PassthroughHostingView> weakHosting(hosting);
        hosting->setOnLayout([self, weakSlot, weakHosting] {
            const auto alive = weakSlot.lock();
            if (self && alive && weakHosting)
                self->widthChanged(*alive);
        });

        const std::weak_ptr<VeltoWidget> weakWidget = widget;
        // The popover calls this the first time it opens. If the widget is gone by then, no detail
        // view is made.
        const auto makeDetailView = [weakWidget]() -> std::unique_ptr<QWidget> {
            const auto alive = weakWidget.lock();
            return alive ? alive->detailView() : nullptr;
        };
        // Recorded from now on, popover open or not; the chart draws only while it is.
        std::unique_ptr<QWidget> chart;
        // A chart header is made only for a widget whose readings the recorder follows.
        if (m_readings->follow(widget)) {
            auto history = std::make_unique<HistoryChart>(*m_readings, widget->id());
            // The chart gets the current levels, which are null until showLevels is called.
            history->setLevels(m_levels, m_barColours);
            slot->chart = history.get();
            chart = std::move(history);
        }
        PopoverContent::fill(
            *slot->popover, PopoverContent::DetailViewMaker(makeDetailView),
            [self] {
                if (self)
                    self->openSettings();
            },
            std::move(chart));
        // The shower must know the popover, so that opening another popover or clicking away can
        // close it.
        m_popoverShower.track(*slot->popover);

        m_slots[widget->id()] = slot;
        // m_slotOrder keeps the order in which widgets were presented, which m_slots, keyed by id,
        // does not.
        m_slotOrder.push_back(widget->id());
        // The starting width is measured before the view is attached. widthChanged only ever lets
        // it grow.
        slot->contentWidth = wholePoints(hosting->fittingSize().width());
        attach(*slot);
        m_lifecycle.sync(*widget);
    }

    if (!m_settingsItem) {
        // This happens on the first batch that adds a widget. It makes the gear item and starts
        // the visibility monitor, each only once.
        presentSettingsMenuItem();
        startVisibilityMonitor();
    }
    // This relayouts or switches mode, which takes in the new slots either way.
    applyCombinedState();

    if (m_settingsWindow)
        m_settingsWindow->setContentView(makeSettingsView());
}

void StatusBarController::widthChanged(Slot& slot) {
    const double measured = wholePoints(slot.hosting->fittingSize().width());
    // The width only grows. For example, with 40 stored, a measurement of 36 keeps 40 and returns
    // early, while 44 stores 44 and relayouts.
    const double width = std::max(slot.contentWidth, measured);
    if (width == slot.contentWidth)
        return;
    slot.contentWidth = width;
    relayout();
}

void StatusBarController::attach(Slot& slot) {
    // The view is taken out first, so attaching moves it from whichever button held it before.
    slot.hosting->removeFromSuperview();
    if (m_isCombined) {
        // In combined mode without a combined item, the view stays detached and setHiddenIfChanged
        // will not show it.
        if (platform::StatusBarButton* button = m_combinedItem ? m_combinedItem->button() : nullptr)
            button->addSubview(slot.hosting.get());
        return;
    }
    // An item is made the first time a slot needs one and is kept, hidden, while combined mode is
    // on.
    platform::StatusItem* item = slot.item ? slot.item : makeWidgetItem(slot);
    if (platform::StatusBarButton* button = item->button())
        button->addSubview(slot.hosting.get());
}

platform::StatusItem* StatusBarController::makeWidgetItem(Slot& slot) {
    platform::StatusItem* item = m_statusBar.statusItem(platform::StatusItem::kVariableLength);
    item->setAutosaveName(StatusItemNames::widget(slot.widget->id()));
    if (platform::StatusBarButton* button = item->button()) {
        button->setAction(m_popoverShower.toggleAction());
        // The button table maps this button to the slot's popover, which points at the hosting
        // view.
        m_popoverShower.registerButton(*button, *slot.popover, slot.hosting.get());
    }
    const QString id = slot.widget->id();
    // Only a followed widget gets a reading picture; otherwise the item shows its button with the
    // hosted view.
    if (m_readings->isFollowing(id))
        item->setPicture(makePicture({{id, slot.widget}}));
    slot.item = item;
    return item;
}

void StatusBarController::readingsRecorded(const QString& widgetID) {
    const auto found = m_slots.find(widgetID);
    // A widget's own item is only notified when that widget has one.
    if (found != m_slots.end() && found->second->item)
        found->second->item->pictureChanged();
    // The combined item is notified only for widgets it currently pictures.
    if (m_isCombined && m_combinedItem &&
        std::find(m_combinedPictured.begin(), m_combinedPictured.end(), widgetID) !=
            m_combinedPictured.end())
        m_combinedItem->pictureChanged();
}

void StatusBarController::pictureCombined(const std::vector<Slot*>& enabled) {
    if (!m_combinedItem)
        return;
    std::vector<QString> ids;
    std::vector<ReadingPicture::Gauge> gauges;
    for (const Slot* slot : enabled) {
        // Ids and gauges follow the enabled order, which is the order they are drawn in.
        ids.push_back(slot->widget->id());
        gauges.push_back({ids.back(), slot->widget});
    }
    // One widget without readings and the whole item is its button as drawn, so that
    // nothing in it goes missing.
    const bool allRead = std::all_of(
        ids.begin(), ids.end(), [this](const QString& id) { return m_readings->isFollowing(id); });
    // With any widget not followed, the id list is cleared, so the combined picture below is set
    // to null.
    if (!allRead)
        ids.clear();
    // The same set of widgets keeps the current picture, because new values come in through
    // pictureChanged instead.
    if (ids == m_combinedPictured)
        return;
    m_combinedPictured = ids;
    m_combinedItem->setPicture(ids.empty() ? nullptr : makePicture(std::move(gauges)));
}

std::shared_ptr<ReadingPicture>
StatusBarController::makePicture(std::vector<ReadingPicture::Gauge> gauges) const {
    // The picture refers to the recorder and to m_levels, which may be null, rather than copying
    // them.
    return std::make_shared<ReadingPicture>(*m_readings, std::move(gauges), m_panel, m_levels,
                                            m_trayColours);
}

QColor StatusBarController::barLevelColour(const Slot& slot) const {
    const Reading* headline = m_levels ? m_readings->headline(slot.widget->id()) : nullptr;
    // Without levels or a headline, the result is an invalid colour.
    return headline ? LevelLook::colour(m_barColours, m_levels->level(headline->key)) : QColor();
}

void StatusBarController::showLevels(const ReadingLevels& levels) {
    // The levels are kept by address, which the bar colours and every picture made from now on
    // read.
    m_levels = &levels;
    // Pictures made before now know no levels: each item gets one that does.
    for (const auto& [id, slot] : m_slots) {
        if (slot->chart)
            slot->chart->setLevels(m_levels, m_barColours);
        if (slot->item && m_readings->isFollowing(id))
            slot->item->setPicture(makePicture({{id, slot->widget}}));
    }
    // Clearing the list gets pictureCombined past its check for an unchanged list, so the combined
    // item also gets a picture that knows the levels.
    if (!m_combinedPictured.empty()) {
        m_combinedPictured.clear();
        pictureCombined(enabledSlots());
    }
    levelsChanged();
}

void StatusBarController::levelsChanged() {
    for (const auto& [id, slot] : m_slots) {
        // Every hosting view gets its colour again, which is invalid where there are no levels or
        // no headline.
        slot->hosting->setLevelColour(barLevelColour(*slot));
        if (slot->item && m_readings->isFollowing(id))
            slot->item->pictureChanged();
    }
    if (m_combinedItem && !m_combinedPictured.empty())
        m_combinedItem->pictureChanged();
}

void StatusBarController::presentSettingsMenuItem() {
    // A square item, which GearPicture draws only as a square.
    platform::StatusItem* item = m_statusBar.statusItem(platform::StatusItem::kSquareLength);
    item->setAutosaveName(StatusItemNames::settings());
    // In a tray, drawn in the panel's text colour, which the button's own does not know.
    item->setPicture(std::make_shared<GearPicture>(m_panel));
    if (platform::StatusBarButton* button = item->button()) {
        // The gear is also the button's title, for hosts that show the button itself.
        button->setTitle(kGearTitle);
        const QPointer<StatusBarController> self(this);
        button->setAction([self](platform::StatusBarButton&) {
            if (self)
                self->openSettings();
        });
    }
    m_settingsItem = item;
}

std::vector<StatusBarController::Slot*> StatusBarController::enabledSlots() const {
    std::vector<Slot*> enabled;
    // Slots are listed in presentation order and only when enabled and not failed, which is the
    // order for frames, pictures and click matching.
    for (const QString& id : m_slotOrder) {
        const auto found = m_slots.find(id);
        if (found != m_slots.end() && isShown(*found->second))
            enabled.push_back(found->second.get());
    }
    return enabled;
}

void StatusBarController::relayout() {
    // Views of slots that are not shown are hidden in both modes before either layout runs.
    const std::vector<Slot*> enabled = enabledSlots();
    for (const auto& [id, slot] : m_slots) {
        const bool isEnabled =
            std::find(enabled.begin(), enabled.end(), slot.get()) != enabled.end();
        setHiddenIfChanged(*slot->hosting, !isEnabled);
    }
    // The bar's thickness is the height of every frame.
    const double thickness = m_statusBar.thickness();
    if (m_isCombined) {
        relayoutCombined(enabled, thickness);
        return;
    }

    // In separate mode, the combined item is hidden and the gear item is shown.
    if (m_combinedItem)
        setVisibleIfChanged(*m_combinedItem, false);
    if (m_settingsItem)
        setVisibleIfChanged(*m_settingsItem, true);
    for (const auto& [id, slot] : m_slots) {
        if (slot->item) {
            setVisibleIfChanged(*slot->item, isShown(*slot));
            // A hidden item's length is kept up to date too, so it shows at its width.
            setLengthIfChanged(*slot->item, slot->contentWidth + WidgetLifecycle::itemPadding);
        }
        // Each view sits kReadingInset into its own item and spans its content width.
        setFrameIfChanged(*slot->hosting, QRectF(kReadingInset, 0, slot->contentWidth, thickness));
    }
}

// The combined branch: readings left to right, the gear glyph always last.
// Disabled widgets take no room; their views are hidden already.
void StatusBarController::relayoutCombined(const std::vector<Slot*>& enabled, double thickness) {
    // In combined mode, the gear item and every widget item are hidden, and only the combined item
    // is shown.
    if (m_settingsItem)
        setVisibleIfChanged(*m_settingsItem, false);
    for (const auto& [id, slot] : m_slots) {
        if (slot->item)
            setVisibleIfChanged(*slot->item, false);
    }
    if (m_combinedItem)
        setVisibleIfChanged(*m_combinedItem, true);
    // The picture is settled before sizing, using the same enabled slots.
    pictureCombined(enabled);

    std::vector<double> widths;
    widths.reserve(enabled.size() + 1);
    for (const Slot* slot : enabled)
        widths.push_back(slot->contentWidth);
    // The gear's width is pushed last, after the readings' widths, so its offset is the last one.
    const double gearWidth = m_gearHosting ? wholePoints(m_gearHosting->fittingSize().width()) : 0;
    widths.push_back(gearWidth);
    // The offsets are read index by index against the widths, and layout.total becomes the item's
    // length.
    const MenuBarFit::Layout layout = MenuBarFit::layout(widths);

    for (std::size_t i = 0; i < enabled.size(); ++i)
        setFrameIfChanged(*enabled[i]->hosting,
                          QRectF(layout.offsets[i], 0, enabled[i]->contentWidth, thickness));
    // The gear is only framed when the layout returned offsets.
    if (m_gearHosting && !layout.offsets.empty())
        setFrameIfChanged(*m_gearHosting, QRectF(layout.offsets.back(), 0, gearWidth, thickness));
    if (m_combinedItem)
        setLengthIfChanged(*m_combinedItem, layout.total);
}

bool StatusBarController::isShown(const Slot& slot) const {
    // Both conditions must hold: the user enabled the widget, and its plug-in has not failed.
    return m_settings.isEnabled(slot.widget->id()) && !GuardedWidget::hasFailed(slot.widget.get());
}

void StatusBarController::takeOutFailedWidgets() {
    std::size_t failed = 0;
    for (const auto& widget : m_widgets)
        failed += GuardedWidget::hasFailed(widget.get()) ? 1 : 0;
    // Only a change in the failed count acts, so repeated loader notices about the same failure do
    // nothing.
    if (failed == m_failedWidgetCount)
        return;
    m_failedWidgetCount = failed;
    // The failed widget's popover may be the open one.
    m_popoverShower.closeAll();
    // Failed slots are then hidden and left out of the layout and the combined picture.
    applyCombinedState();
}

void StatusBarController::applyEnabledState() {
    // The lifecycle applies the settings to the widgets before the bar is laid out again.
    m_lifecycle.applyEnabledState(m_widgets);
    applyCombinedState();
}

void StatusBarController::applyCombinedState() {
    // For example, with the compact setting off and m_autoCombined set, combined mode stays on.
    const bool wanted = m_settings.compactMenuBar() || m_autoCombined;
    if (wanted == m_isCombined)
        relayout();
    else
        setCombined(wanted);
}

void StatusBarController::setCombined(bool on) {
    // No popover may stay anchored to a reading that is about to move.
    m_popoverShower.closeAll();
    m_isCombined = on;
    if (on) {
        if (!m_combinedItem) {
            // The combined item is made once and kept when the mode goes off; relayout then hides
            // it.
            m_combinedItem = m_statusBar.statusItem(platform::StatusItem::kVariableLength);
            m_combinedItem->setAutosaveName(StatusItemNames::compact());
            if (platform::StatusBarButton* button = m_combinedItem->button()) {
                const QPointer<StatusBarController> self(this);
                // Clicks on the combined item are matched by position in combinedClicked.
                button->setAction([self](platform::StatusBarButton& sender) {
                    if (self)
                        self->combinedClicked(sender);
                });
            }
        }
        if (!m_gearHosting)
            m_gearHosting =
                std::make_unique<PassthroughHostingView>(std::make_unique<QLabel>(kGearTitle));
    }
    platform::StatusBarButton* combinedButton = m_combinedItem ? m_combinedItem->button() : nullptr;
    // Each view is reattached in presentation order to its item or to the combined button,
    // depending on the mode now set.
    for (const QString& id : m_slotOrder) {
        const auto found = m_slots.find(id);
        if (found != m_slots.end())
            attach(*found->second);
    }
    if (m_gearHosting) {
        m_gearHosting->removeFromSuperview();
        // The gear is always detached first and goes back only while combined mode is on and the
        // button exists.
        if (on && combinedButton)
            combinedButton->addSubview(m_gearHosting.get());
    }
    relayout();
}

void StatusBarController::startVisibilityMonitor() {
    // Starts once, and never without an environment.
    if (m_monitorStarted || !m_environment)
        return;
    m_monitorStarted = true;
    const QPointer<StatusBarController> self(this);
    // The visibility check repeats at kCheckInterval for as long as the controller lives.
    m_environment->startRepeating(kCheckInterval, [self] {
        if (self)
            self->checkVisibility();
    });
    DisplayEnvironment::Observers observers;
    observers.displaysChanged = [self] {
        if (self)
            self->displaysChanged();
    };
    observers.screensDidSleep = [self] {
        // While the screens sleep, checkVisibility gives no verdict.
        if (self)
            self->m_screensAsleep = true;
    };
    observers.screensDidWake = [self] {
        if (!self)
            return;
        self->m_screensAsleep = false;
        // Waking counts as a display change, which restarts settling and may schedule a revert.
        self->displaysChanged();
    };
    m_environment->observe(std::move(observers));
}

bool StatusBarController::autoCollapseAllowed() const {
    std::vector<bool> builtIn;
    // Only screens with a display number count, each reduced to whether it is built in.
    for (const DisplayDescription& screen : m_environment->screens())
        if (screen.displayNumber)
            builtIn.push_back(screen.isBuiltIn);
    return MenuBarFit::autoCollapseAllowed(builtIn);
}

void StatusBarController::checkVisibility() {
    // Where the tray host owns the geometry, frames say nothing about hidden
    // items: no verdict, and no need to look at the screens.
    if (!m_statusBar.reportsItemFrames())
        return;
    // A check gives up when auto collapse is not allowed, when screens sleep, when displays are
    // still settling, or when the bar is already combined by any cause.
    if (!autoCollapseAllowed() || m_screensAsleep ||
        !m_displaySettle.isSettled(m_environment->now()) || m_autoCombined ||
        m_settings.compactMenuBar())
        return;

    std::vector<platform::StatusItem*> candidates;
    // The gear item comes first, then widget items in presentation order. Slots without an item
    // are skipped.
    if (m_settingsItem)
        candidates.push_back(m_settingsItem);
    for (const QString& id : m_slotOrder) {
        const auto found = m_slots.find(id);
        if (found != m_slots.end() && found->second->item)
            candidates.push_back(found->second->item);
    }
    bool anyVerdict = false;
    bool anyHidden = false;
    for (platform::StatusItem* item : candidates) {
        // Items without a verdict are skipped; any single hidden item makes the result hidden.
        if (const std::optional<bool> hidden = hiddenVerdict(*item)) {
            anyVerdict = true;
            anyHidden = anyHidden || *hidden;
        }
    }
    if (!anyVerdict)
        return;
    // The debounce takes each result, and only when it returns true does the bar become combined.
    if (!m_hiddenDebounce.record(anyHidden))
        return;
    // This stays set until revert() clears it after displays settle.
    m_autoCombined = true;
    applyCombinedState();
}

std::optional<bool> StatusBarController::hiddenVerdict(platform::StatusItem& item) const {
    // Items the host hides itself, such as those of disabled widgets, do not count.
    if (!item.isVisible())
        return std::nullopt;
    const platform::StatusBarButton* button = item.button();
    const std::optional<platform::StatusItemWindow> window =
        button ? button->itemWindow() : std::nullopt;
    // An item without a window, or without a screen, counts as hidden.
    if (!window)
        return true;
    const std::optional<DisplayDescription> screen =
        window->screen ? m_environment->describe(*window->screen) : m_environment->mainScreen();
    if (!screen)
        return true;
    // A menu bar that takes no room (hidden, or shown only on demand) tells nothing.
    const double menuBarRoom = (screen->frame.y() + screen->frame.height()) -
                               (screen->visibleFrame.y() + screen->visibleFrame.height());
    // The room is where the frame ends minus where the visible frame ends. For example, 1080 minus
    // 1055 gives 25. A value under 1 gives no verdict.
    if (menuBarRoom < 1.0)
        return std::nullopt;
    const QRectF usable = MenuBarFit::usableArea(screen->frame, screen->rightOfNotch);
    // Whether the window is on a known screen goes to MenuBarFit along with its frame and the
    // usable area.
    return MenuBarFit::isHidden(window->frame, window->screen.has_value(), usable);
}

void StatusBarController::displaysChanged() {
    // Each change restarts settling and the debounce, and it cancels any revert still pending.
    m_displaySettle.noteChange(m_environment->now());
    m_hiddenDebounce.reset();
    if (m_revertWork) {
        m_environment->cancel(*m_revertWork);
        m_revertWork.reset();
    }
    // Only a bar combined by the visibility check is scheduled to revert; the compact setting is
    // left alone.
    if (!m_autoCombined)
        return;
    const QPointer<StatusBarController> self(this);
    // The revert waits for the quiet period plus a margin, so it falls after settling would end.
    m_revertWork = m_environment->schedule(kQuietPeriod + kRevertMargin, [self] {
        if (self)
            self->revert();
    });
}

void StatusBarController::revert() {
    m_revertWork.reset();
    // A change during the wait leaves the bar combined, and that change has scheduled its own
    // revert.
    if (!m_displaySettle.isSettled(m_environment->now()))
        return;
    m_autoCombined = false;
    // With the compact setting off, this switches back to separate items.
    applyCombinedState();
}

// The click's place in the button decides: the gear glyph opens the settings,
// anywhere else the nearest reading's popover, and past the readings the last one.
void StatusBarController::combinedClicked(platform::StatusBarButton& button) {
    const std::optional<QPointF> location = button.clickLocation();
    // A tray host owns the item's geometry and tells only where the pointer
    // was on the screen, which says nothing about the place inside the item:
    // the last reading's popover opens, as for a click past every reading.
    if (!location && m_statusBar.reportsItemFrames())
        return;
    // A location inside the gear's frame opens the settings instead of a popover.
    if (location && m_gearHosting && holds(m_gearHosting->frame(), *location)) {
        openSettings();
        return;
    }
    const std::vector<Slot*> enabled = enabledSlots();
    if (enabled.empty())
        return;
    // This is the default when there is no location, or when the location is past every reading.
    Slot* target = enabled.back();
    if (location) {
        // The first frame, widened by half a gap on each side, that holds the click wins. Because
        // the edges are half-open, a click exactly between two readings goes to the right-hand
        // one.
        const auto nearest = std::find_if(enabled.begin(), enabled.end(), [&](const Slot* slot) {
            return holds(slot->hosting->frame().adjusted(-kClickWidening, 0, kClickWidening, 0),
                         *location);
        });
        if (nearest != enabled.end())
            target = *nearest;
    }
    // The popover opens at the reading's hosting view inside the combined item.
    m_popoverShower.toggle(*target->popover, target->hosting.get());
}

std::unique_ptr<SettingsView> StatusBarController::makeSettingsView() {
    const QPointer<StatusBarController> self(this);
    auto view =
        std::make_unique<SettingsView>(m_settings, m_widgets, m_loader, m_updateControls, [self] {
            if (self)
                self->applyEnabledState();
        });
    // Metrics are shown only when the controller has them.
    if (m_metrics)
        view->showMetrics(*m_metrics);
    return view;
}

void StatusBarController::openSettings() {
    // The window is made once and reused. present() replaces its view as widgets arrive.
    if (!m_settingsWindow)
        m_settingsWindow = std::make_unique<SettingsWindow>(makeSettingsView());

    // The window is placed by the item the user sees, which is the combined item or the gear item
    // depending on the mode.
    platform::StatusItem* anchor = m_isCombined ? m_combinedItem : m_settingsItem;
    platform::StatusBarButton* button = anchor ? anchor->button() : nullptr;
    const std::optional<platform::StatusItemWindow> window =
        button ? button->itemWindow() : std::nullopt;
    std::optional<platform::Screen> screen;
    if (window)
        screen = window->screen ? window->screen : platform::Screen::main();
    if (window && screen) {
        m_settingsWindow->setFrameOrigin(SettingsPlacement::origin(
            m_settingsWindow->frameRect().size(), window->frame, screen->visibleFrame()));
    } else {
        // Without a window or a screen to go by, the settings window is centred.
        m_settingsWindow->center();
    }

    m_settingsWindow->show();
    m_settingsWindow->raise();
    m_settingsWindow->activateWindow();
    // The application is brought forward too, so the window is not left behind others.
    platform::Application::activateIgnoringOtherApps();
}

const StatusBarController::Slot* StatusBarController::slot(const QString& widgetID) const {
    const auto found = m_slots.find(widgetID);
    // An unknown id gives null.
    return found == m_slots.end() ? nullptr : found->second.get();
}

} // namespace velto
