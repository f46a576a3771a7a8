/*
 * Defines RemoteServerConfigurable's destructor out of line as defaulted.
 */
#include <VeltoPluginKit/RemoteServerConfigurable.h>

namespace velto {

RemoteServerConfigurable::~RemoteServerConfigurable() = default;

} // namespace velto
