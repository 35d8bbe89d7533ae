// Engine 1's player as the module hands it to the program: the streamed input WMStreamedIn1
// feeding the sound-device output DXAudioOut1, set up as the program plays stations.
//
// Threads: UI thread only; the output plays on its own worker (audio/AuOutput.h) and the run's
// callbacks come through the synchronize facility.
#pragma once

#include <memory>

#include "audio/PipelineModuleApi.h"

std::unique_ptr<pipeline::IPlayer> CreatePipelinePlayer();
