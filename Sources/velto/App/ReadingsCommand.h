#pragma once

namespace velto::ReadingsCommand {

/**
 * velto --readings: asks the running velto over the session bus for its readings and
 * prints them as one line of JSON (ServedReadings::jsonLine). With @p follow it then
 * prints one such line per change until SIGINT or SIGTERM (status 0) or until the running
 * velto goes away (status 1). With no running velto, one line on standard error and
 * status 1. A client only: it needs the core application object and nothing else, and
 * never loads plug-ins or opens a window.
 */
int run(bool follow);

} // namespace velto::ReadingsCommand
