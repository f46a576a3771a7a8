// The classes the BatteryGauge bundle offers the host, looked up by name.
#include "BatteryPlugin/BatteryGaugeAdapter.h"

#include <VeltoPluginKit/PluginClassTable.h>

using velto::BatteryGaugeAdapter;
using velto::BatteryPluginMain;

VELTO_PLUGIN_CLASSES(VELTO_PLUGIN_CLASS(BatteryPluginMain), VELTO_PLUGIN_CLASS(BatteryGaugeAdapter))
