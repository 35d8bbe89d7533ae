// The command "Восстановить удаленные радиостанции": forgets every hidden station and restarts
// the program so that the full station list comes back.
#pragma once

#include <QCoreApplication>
#include <QString>

// Deletes "HideStations.ini", tells the user, writes "repair.bat" (a shell script that waits for
// this instance to end and then starts program from its folder), starts it and ends the program
// in order. Without recorded stations it only says that nothing needs restoring. A step that
// fails ends the command without a message; the program then keeps running.
// program: the executable to start again; the running one unless a test names another.
void RestoreHiddenStations(const QString& program = QCoreApplication::applicationFilePath());
