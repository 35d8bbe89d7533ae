// The start options, applied once by the start-up sequence after the lists are filled.
#pragma once

#include <QStringList>

class TForm1;

// Applies each argument in order; an option acts on the state the earlier ones left. The
// comparison is exact and case-sensitive; arguments that match no option are ignored. After every
// argument the compact view's slider is brought in line with the main volume slider.
void ProcessCommandLine(TForm1& form, const QStringList& arguments);
