// Counts the start-up sequence leaves for the rest of the run. UI thread only.
#pragma once

// The number of stations when the station list was filled at start.
inline int LoadedStationCount = 0;
