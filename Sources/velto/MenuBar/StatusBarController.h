#pragma once

#include "MenuBar/DisplaySettle.h"
#include "MenuBar/HiddenDebounce.h"
#include "MenuBar/ReadingPicture.h"
#include "MenuBar/WidgetLifecycle.h"
#include "Readings/LevelLook.h"
#include "Readings/ReadingIcon.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <VeltoPluginKit/VeltoWidget.h>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace velto {

namespace platform {
class Popover;
class StatusBar;
class StatusBarButton;
class StatusItem;
} // namespace platform

class DisplayEnvironment;
class PassthroughHostingView;
class PluginLoader;
class HistoryChart;
class MetricsService;
class PopoverShower;
class ReadingLevels;
class ReadingRecorder;
class SettingsStore;
class SettingsView;
class SettingsWindow;
class UpdateControls;

/**
 * Everything velto shows in the status bar. Each presented widget gets a slot:
 * its reading in a hosting view, a popover with its detail view and, outside
 * compact mode, a status item of its own. One gear item opens the settings
 * window, which the controller owns. In compact mode (the setting, or the
 * automatic switch when items are seen hidden on built-in displays only) the
 * readings and a gear glyph share one combined item. The readings of every
 * widget that hands them over are recorded from the moment it is presented, and
 * its popover opens with their history above the detail view; in a tray, the item of such a
 * widget is drawn from its readings (ReadingPicture), and so is the combined item while
 * every reading in it comes from one. Items are hidden, never
 * removed; frames and lengths are assigned only when they differ, which ends
 * the cycle between a layout pass and the relayout it causes.
 *
 * One instance lives for the whole process. Main thread only.
 */
class StatusBarController final : public QObject {
    Q_OBJECT
public:
    /// Space left of a reading inside its button; the item's padding minus it is on the right.
    static constexpr double kReadingInset = 2.0;

    struct Slot {
        std::shared_ptr<VeltoWidget> widget;
        std::unique_ptr<PassthroughHostingView> hosting;
        std::unique_ptr<platform::Popover> popover;
        /// The widget's own item; made when first needed, then kept.
        platform::StatusItem* item = nullptr;
        /// Width of the reading in whole points; 0 until measured, never shrinks.
        double contentWidth = 0;
        /// The history chart atop the popover, owned by it; null for a widget without readings.
        QPointer<HistoryChart> chart;
    };

    /// Uses the application's status bar and popover shower.
    StatusBarController(SettingsStore& settings, PluginLoader& loader,
                        UpdateControls* updateControls);
    /// The same on a given bar and shower, which must outlive the controller.
    StatusBarController(SettingsStore& settings, PluginLoader& loader,
                        UpdateControls* updateControls, platform::StatusBar& statusBar,
                        PopoverShower& popoverShower);
    /// The same with the clock, timers and screens of @p environment.
    StatusBarController(SettingsStore& settings, PluginLoader& loader,
                        UpdateControls* updateControls, platform::StatusBar& statusBar,
                        PopoverShower& popoverShower,
                        std::unique_ptr<DisplayEnvironment> environment);
    ~StatusBarController() override;

    /**
     * Builds a slot for every widget whose id is not presented yet, starts the
     * enabled ones and lays the bar out. The first call that keeps a widget
     * also adds the gear item; an open settings window is rebuilt so that it
     * lists the new widgets. A list with nothing new changes nothing.
     */
    void present(const WidgetList& widgets);

    /// Colours each widget's item, tray picture and chart by the level of its headline
    /// reading in @p levels, which must outlive the controller, from now on.
    void showLevels(const ReadingLevels& levels);
    /// The settings window shows @p metrics' section and tick costs from now on.
    void showMetrics(const MetricsService& metrics) { m_metrics = &metrics; }
    /// After the levels changed: items and pictures take the new colours.
    void levelsChanged();

    /// Opens the settings window below the gear item (or the combined item),
    /// placed anew on every call, and brings velto to the front.
    void openSettings();
    void showSettings() { openSettings(); }

    /// Re-applies every setting to every widget and item; the settings window calls it after a
    /// change.
    void applyEnabledState();

    /// Brings the layout to the wanted compact state (the setting, or the automatic switch).
    void applyCombinedState();
    /// Moves every reading into the combined item (on) or back into its own item (off).
    void setCombined(bool on);
    /// Starts the visibility checks every 3 seconds and follows display
    /// changes, sleep and wake; once, with the first widgets.
    void startVisibilityMonitor();

    /// The display settle time and its revert margin, and the check interval (seconds).
    static constexpr double kQuietPeriod = 4.0;
    static constexpr double kRevertMargin = 0.5;
    static constexpr double kCheckInterval = 3.0;

    // What the bar shows, for tests and measurements.
    const Slot* slot(const QString& widgetID) const;
    const WidgetList& widgets() const { return m_widgets; }
    platform::StatusItem* settingsItem() const { return m_settingsItem; }
    platform::StatusItem* combinedItem() const { return m_combinedItem; }
    bool isCombined() const { return m_isCombined; }
    /// True while compact mode is on because items were seen hidden.
    bool isAutoCombined() const { return m_autoCombined; }
    /// The gear glyph of the combined item; null until compact mode is first on.
    const PassthroughHostingView* gearHosting() const { return m_gearHosting.get(); }
    /// Null until the first open.
    SettingsWindow* settingsWindow() const { return m_settingsWindow.get(); }
    const WidgetLifecycleTracker& lifecycle() const { return m_lifecycle; }
    /// The history of every presented widget's readings, timed by the environment's clock.
    const ReadingRecorder& readings() const { return *m_readings; }

private:
    void attach(Slot& slot);
    platform::StatusItem* makeWidgetItem(Slot& slot);
    void presentSettingsMenuItem();
    std::vector<Slot*> enabledSlots() const;
    /// Enabled in the settings, and its plug-in has not failed.
    bool isShown(const Slot& slot) const;
    void takeOutFailedWidgets();
    void relayout();
    void relayoutCombined(const std::vector<Slot*>& enabled, double thickness);
    void combinedClicked(platform::StatusBarButton& button);
    bool autoCollapseAllowed() const;
    void checkVisibility();
    /// hidden, shown, or no verdict for one candidate item.
    std::optional<bool> hiddenVerdict(platform::StatusItem& item) const;
    void displaysChanged();
    void revert();
    std::unique_ptr<SettingsView> makeSettingsView();
    void widthChanged(Slot& slot);
    /// After @p widgetID's readings were recorded: its tray pictures show them.
    void readingsRecorded(const QString& widgetID);
    /// The combined item's picture for @p enabled: drawn from readings when each has them.
    void pictureCombined(const std::vector<Slot*>& enabled);
    std::shared_ptr<ReadingPicture> makePicture(std::vector<ReadingPicture::Gauge> gauges) const;
    /// The colour of @p slot's headline level on the own bar; invalid while normal.
    QColor barLevelColour(const Slot& slot) const;

    /// Before the slots, whose charts draw from it, so that it outlives them.
    std::unique_ptr<ReadingRecorder> m_readings;
    std::map<QString, std::shared_ptr<Slot>> m_slots;
    std::vector<QString> m_slotOrder;
    WidgetList m_widgets;
    platform::StatusItem* m_combinedItem = nullptr;
    std::unique_ptr<PassthroughHostingView> m_gearHosting;
    /// The widgets the combined item's picture shows; empty while it draws its button.
    std::vector<QString> m_combinedPictured;
    /// The look of the panel the tray's pictures are drawn for.
    ReadingIcon::Panel m_panel;
    /// Null until showLevels(): every reading looks normal.
    const ReadingLevels* m_levels = nullptr;
    /// Null until showMetrics(): the settings window has no Prometheus section.
    const MetricsService* m_metrics = nullptr;
    /// The levels' colours in the tray and on the own bar.
    LevelLook::Colours m_trayColours;
    LevelLook::Colours m_barColours;
    bool m_autoCombined = false;
    bool m_isCombined = false;
    std::unique_ptr<DisplayEnvironment> m_environment;
    bool m_monitorStarted = false;
    HiddenDebounce m_hiddenDebounce;
    bool m_screensAsleep = false;
    DisplaySettle m_displaySettle{kQuietPeriod};
    std::optional<std::uint64_t> m_revertWork;
    WidgetLifecycleTracker m_lifecycle;
    platform::StatusItem* m_settingsItem = nullptr;
    std::unique_ptr<SettingsWindow> m_settingsWindow;
    std::size_t m_failedWidgetCount = 0;

    SettingsStore& m_settings;
    PluginLoader& m_loader;
    UpdateControls* m_updateControls;
    platform::StatusBar& m_statusBar;
    PopoverShower& m_popoverShower;
};

} // namespace velto
