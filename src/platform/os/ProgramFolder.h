// The folder where every file of the program lives.
#pragma once

#include <QString>

// $VOLNAR_HOME when set; otherwise the folder of the executable when it is writable;
// otherwise $XDG_DATA_HOME/volnar (~/.local/share/volnar), created on first use.
// Always ends with '/'. Computed once per run.
QString ProgramFolder();

// ProgramFolder() + name.
QString ProgramFile(const QString& name);
