// Sends the requests Qt has queued for the display server now instead of when the event loop
// next waits. Used where the UI thread goes on working after showing a window, so that the
// window maps while the work runs.
//
// Threads: UI thread only. Does nothing when the display is not X11.
#pragma once

void FlushDisplayRequests();
