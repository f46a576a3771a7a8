// The classes the SensorsGauge bundle offers the host, looked up by name.
#include "SensorsPlugin/SensorsGaugeAdapter.h"

#include <VeltoPluginKit/PluginClassTable.h>

using velto::SensorsGaugeAdapter;
using velto::SensorsPluginMain;

VELTO_PLUGIN_CLASSES(VELTO_PLUGIN_CLASS(SensorsPluginMain), VELTO_PLUGIN_CLASS(SensorsGaugeAdapter))
