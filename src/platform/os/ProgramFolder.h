// The folder where every file of the program lives.
#pragma once

#include <QString>

// $VOLNAR_HOME when set; otherwise the folder of the executable when it is writable;
// otherwise $XDG_DATA_HOME/volnar (~/.local/share/volnar), created on first use.
// Always ends with '/'. Computed once per run.
QString ProgramFolder();

// ProgramFolder() + name.
QString ProgramFile(const QString& name);

// The rule behind ProgramFolder(), with its inputs passed in so that it can be exercised apart
// from the process environment: volnarHome and xdgDataHome as the variables read (empty when
// unset), exeDir the folder of the executable, home the user's home folder. The chosen folder is
// created when missing. Ends with '/'.
QString ResolveProgramFolder(const QString& volnarHome, const QString& exeDir,
                             const QString& xdgDataHome, const QString& home);
