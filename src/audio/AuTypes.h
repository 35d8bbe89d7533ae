// Enumerations and callback types shared by the engine's inputs and outputs.
#pragma once

#include <cstdint>
#include <functional>

class TComponent;

// The output's status as the playback operations read it.
enum class TOutputStatus : std::int32_t { tosPlaying = 0, tosPaused = 1, tosIdle = 2 };

// What a queued notification carries and on which thread it is delivered.
enum class TEventType : std::int32_t {
    etOnProgress = 0,
    etOnDone = 1,
    etGeneric = 2,
    etNonGUI = 3
};

// Every engine callback takes the sending component and returns nothing. A callback counts as set
// when it holds a target (operator bool).
using TNotifyEvent = std::function<void(TComponent* Sender)>;
using TOutputDoneEvent = TNotifyEvent;
using TOutputProgressEvent = TNotifyEvent;
using TThreadExceptionEvent = TNotifyEvent;
using TGenericEvent = TNotifyEvent;
using TStreamedAudioEvent = TNotifyEvent;
using TUnderrunEvent = TNotifyEvent;
