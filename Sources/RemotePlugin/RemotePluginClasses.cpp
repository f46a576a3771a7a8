// The classes the RemoteGauge bundle offers the host, looked up by name.
#include "RemotePlugin/RemoteGaugeAdapter.h"

#include <VeltoPluginKit/PluginClassTable.h>

using velto::RemoteGaugeAdapter;
using velto::RemotePluginMain;

VELTO_PLUGIN_CLASSES(VELTO_PLUGIN_CLASS(RemotePluginMain), VELTO_PLUGIN_CLASS(RemoteGaugeAdapter))
