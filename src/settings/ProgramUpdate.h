// The program update: the check for a newer build on the update server, the offer in a balloon,
// the download of the new program file, its signature check and the hand-over to "update.bat".
// UI thread only.
#pragma once

#include <QString>

// Asks the update server for its descriptor, in the background; checks asked for while one runs
// follow it in order. A manual check reports every outcome; the automatic one shows only an
// offer. A newer build sets UpdateOffered and keeps its file name and signature for
// DownloadUpdate. "Update.dat" is deleted in every case.
void CheckForUpdate(bool manual);
// Whether a check is running or waiting.
bool UpdateCheckRunning();

// The descriptor's address on the configured update server (empty without one) and the file
// it is fetched into.
QString UpdateDescriptorUrl();
inline const QString UpdateDescriptorFile = QStringLiteral("Update.dat");
// The end of a check: reads the fetched "Update.dat" (downloaded: the fetch succeeded), deletes
// it, and reports or offers.
void ApplyUpdateDescriptor(bool manual, bool downloaded);

// Starts the download of fileName from the update server into "Update.exe" through the main
// window's download component, with the progress bar in the status line's place. Does nothing
// while a download runs.
void DownloadUpdate(const QString& fileName);

// The file name of the standing offer (kept in the download component's first item).
QString OfferedUpdateFileName();

// After a successful download: runs the file only when its signature verifies against
// [Server] UpdatePublicKey. Then tells the user, deletes "HideStations.ini", writes and starts
// "update.bat" and ends the program in the orderly way. A file that fails is deleted, the user
// is told, and the offer stands.
void UpdateDownloaded();
