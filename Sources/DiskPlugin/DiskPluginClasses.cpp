// The classes the DiskGauge bundle offers the host, looked up by name.
#include "DiskPlugin/DiskGaugeAdapter.h"

#include <VeltoPluginKit/PluginClassTable.h>

using velto::DiskGaugeAdapter;
using velto::DiskPluginMain;

VELTO_PLUGIN_CLASSES(VELTO_PLUGIN_CLASS(DiskPluginMain), VELTO_PLUGIN_CLASS(DiskGaugeAdapter))
