// The single-instance guard: a named lock held for the life of the process.
#pragma once

#include <QString>

// Tries to take the lock called name for this user's session
// ($XDG_RUNTIME_DIR, otherwise the temporary folder). The lock is an flock on a file, so the
// system releases it when the process dies, even by a crash. Returns false when another live
// process holds it. The lock is kept until the process ends.
//
// The descriptor is close-on-exec, so programs started later (the restart and update scripts)
// do not inherit the lock. Taking a lock this process already holds succeeds. When the lock
// cannot be set up at all (no writable folder, a lock file owned by another user), the result is
// true: the program then runs unguarded rather than not at all.
bool AcquireInstanceLock(const QString& name);

// The file behind the lock called name: $XDG_RUNTIME_DIR/volnar-NAME.lock, or, without a usable
// $XDG_RUNTIME_DIR, the temporary folder's volnar-NAME-UID.lock, since that folder is shared by
// all users.
QString InstanceLockPath(const QString& name);
