// Loads the pipeline engine's module (volnar-pipeline.so) at its first use: engine 1's first
// play, the first recording, so that the program starts without FFmpeg and SDL. The module is
// looked for beside the executable (the build tree) and then in the installed layout
// (<libdir>/volnar, relative to the executable), never anywhere the current folder or the
// environment names. Once loaded it stays for the life of the process.
//
// Threads: everything on the UI thread but LoadedPipelineModule, which any thread may call; the
// preload's dlopen runs on a pool thread (the dynamic loader serialises it with ours).
#pragma once

#include <QString>
#include <memory>
#include <string>
#include <thread>

#include "audio/PipelineModuleApi.h"

// The module, loaded now if it is not yet; null when it cannot be, with the reason in *error.
const pipeline::TModuleApi* LoadPipelineModule(QString* error = nullptr);
// Maps the module's file on Qt's global thread pool, so that its libraries are in place when the
// first play loads it; the load itself stays with LoadPipelineModule on the UI thread.
void PreloadPipelineModule();
// The module when it is loaded, else null; never loads it.
const pipeline::TModuleApi* LoadedPipelineModule();

// The engine's bindings to the UI thread, handed to the module when it loads (and at once when it
// is loaded already). A null wakeup unbinds.
void BindPipelineModule(std::thread::id uiThread, void (*wakeup)(),
                        pipeline::TPlaylistResolver resolver);
// Runs the engine's calls queued for the UI thread; nothing while the module is not loaded.
void DrainPipelineCalls();

// The station whose stream the recorder takes next; kept until the module loads.
void SetRecordingStation(const std::string& name);

// For a program that links the engine in instead of loading it (tests of the engine's bindings):
// the table is used as if it had been loaded.
void UseLinkedPipelineModule(const pipeline::TModuleApi* api);
