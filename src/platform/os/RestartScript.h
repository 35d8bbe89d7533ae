// The script that starts the program anew after the running instance has ended ("repair.bat",
// "update.bat"): POSIX shell lines run by /bin/sh, every path single-quoted.
#pragma once

#include <QByteArray>
#include <QString>

// word as one shell word: in single quotes, each ' written as '\''. Safe for any bytes but NUL,
// spaces, "$", backquotes, backslashes and newlines included.
QByteArray ShellQuoted(const QByteArray& word);

// The script's text, lines ending in LF (a CR would become part of the last word):
//   cd 'FOLDER/' || exit 1
//   flock 'LOCK' true
//   exec 'PROGRAM'
// The second line waits until the instance that wrote the script has released its
// single-instance lock, which happens only when that process is gone: the new instance neither
// meets the lock nor reads the settings before the old one has saved them. Paths are taken in
// the file system's encoding.
QByteArray RestartScript(const QString& folder, const QString& program, const QString& lockPath);

// The update script: as RestartScript, with "chmod +x 'PROGRAM' || exit 1" before the exec,
// since a downloaded file arrives without the execute bit.
QByteArray UpdateScript(const QString& folder, const QString& program, const QString& lockPath);

// Runs /bin/sh with the script, detached: the script outlives this process. False when it could
// not be started.
bool StartShellScript(const QString& scriptPath);
