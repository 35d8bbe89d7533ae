// The pictures of the play indicators and the application icon that shows them: the task bar
// button's icon and that of every window without one of its own. UI thread only.
#pragma once

#include <QIcon>

#include "playback/PlaybackView.h"

const QIcon& PlayIndicatorIcon(TPlayIcon kind);

// Sets the application icon when it changes.
void SetApplicationIcon(TPlayIcon kind);
