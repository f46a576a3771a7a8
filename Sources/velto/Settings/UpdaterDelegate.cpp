/*
 * Answers the updater's feed question by reading the channel from the stored defaults on each
 * call.
 */
#include "Settings/UpdaterDelegate.h"

#include "Settings/UpdateChannel.h"

namespace velto {

UpdaterDelegate::UpdaterDelegate(platform::UserDefaults& defaults) : m_defaults(defaults) {}

std::optional<QString> UpdaterDelegate::feedURLString(const platform::Updater&) {
    return UpdateChannel::feedURLOverride(m_defaults);
}

} // namespace velto
