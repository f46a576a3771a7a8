#pragma once

#include <QString>
#include <VeltoPluginKit/GaugeReadings.h>

/**
 * The words that go with a widget's readings where the host shows them as text beside or
 * over an icon: the tray's label and tool tip. Every value is written by ReadingFormat.
 */
namespace velto::ReadingTexts {

/// The headline's value ("42%", "1.5 KB/s"); "—" when there is no reading yet.
QString label(const ReadingList& readings);

/**
 * One line per reading of the widget's own first level, the headline first: its label
 * and value ("Download: 1.5 KB/s"). Readings a level down ("cpu.core.3",
 * "network.rx.eth0") are left to the popover. Empty when there are no readings.
 */
QString description(const ReadingList& readings);

/// True for a key one level below its widget id: "network.tx", not "network.tx.eth0".
bool isFirstLevel(const QString& key);

} // namespace velto::ReadingTexts
