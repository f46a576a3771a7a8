#pragma once

#include "Base/Result.h"

#include <QString>
#include <sys/types.h>

namespace velto::platform {

/**
 * The private folder that holds the local socket of the running copy:
 * $XDG_RUNTIME_DIR/velto/ when the session has a runtime folder, else
 * velto-<uid>/ in the temporary folder, made with mode 0700. Someone else
 * could make the second one first, so an existing folder is used only when it
 * is a real folder (not a link) owned by this user and closed to everyone
 * else (0700); anything else is refused, never used or changed.
 */
namespace SocketFolder {

/// What lstat() tells of a path.
struct Entry {
    bool exists = false;
    bool isDirectory = false; ///< false for a link, whatever it points at
    uid_t owner = 0;
    mode_t permissions = 0; ///< the permission bits, st_mode & 07777
};

/// The folder for user @p uid; @p runtimeFolder is empty when the session has
/// none (unset, relative, or not there).
QString location(const QString& runtimeFolder, const QString& temporaryFolder, uid_t uid);

/// Why the existing folder @p entry must not hold the socket of user @p uid,
/// or an empty text when it may.
QString refusal(const Entry& entry, uid_t uid);

/// Reads @p path without following a link.
Entry inspect(const QString& path);

/// Makes the folder at location() for this process's user when it is not
/// there and checks it; the folder's path, or a line that says why not.
Result<QString> prepare();

} // namespace SocketFolder
} // namespace velto::platform
