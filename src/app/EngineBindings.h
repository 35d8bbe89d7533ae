// Binds the pipeline engine to the program: the engine's calls for the UI thread are run by the Qt
// event loop, and the streamed reader resolves playlists through the resolver both engines share.
#pragma once

class QCoreApplication;

// Called once on the UI thread, after the application object exists and before any engine object
// does. The bindings end with the application (or earlier through UnbindEngine): a wake-up that
// comes later posts nothing, so no queued call can reach a destroyed application.
void BindEngine(QCoreApplication& app);

// Removes the event-loop binding; calls queued for the UI thread afterwards wait for
// CheckSynchronize to be called by hand. Safe to call more than once.
void UnbindEngine();
