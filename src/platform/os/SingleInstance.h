// The single-instance guard: a named lock held for the life of the process.
#pragma once

#include <QString>

// Tries to take the lock called name for this user's session
// ($XDG_RUNTIME_DIR, otherwise the temporary folder). The lock is an flock on a file, so the
// system releases it when the process dies, even by a crash. Returns false when another live
// process holds it. The lock is kept until the process ends.
bool AcquireInstanceLock(const QString& name);
