// The moments of the program's start, for measuring it from outside: with VOLNAR_STARTUP_TIMES
// set, each step writes "startup-time: STEP MILLISECONDS" to the standard error, the time on the
// system's monotonic clock (CLOCK_MONOTONIC, which a launcher can read too). Without it, nothing.
#pragma once

void StartupStamp(const char* step);
