#pragma once

#include <VeltoPluginKit/GaugeReadings.h>
#include <VeltoPluginKit/VeltoWidget.h>

namespace velto {

class Observable;

/**
 * The readings of any presented widget: through the plug-in guard for a GuardedWidget (a
 * throwing call fails the widget there, and a failed widget has none), else straight from
 * its GaugeReadings role (velto's own widgets), where a throw counts as none.
 */
namespace WidgetReadings {

/// The current readings, valid until their next change notice; null when there are none.
const ReadingList* of(VeltoWidget& widget);

/// The notice that the readings are about to change; null when there are none.
Observable* changesOf(VeltoWidget& widget);

} // namespace WidgetReadings
} // namespace velto
