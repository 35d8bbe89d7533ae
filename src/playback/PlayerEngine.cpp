/*
 * Turns each player state into a fixed English name, one per enumerator.
 */
#include "playback/PlayerEngine.h"

const char* PlayerStateName(TPlayerState state) {
    switch (state) {
        case TPlayerState::Idle:
            return "Idle";
        case TPlayerState::Connecting:
            return "Connecting";
        case TPlayerState::Waiting:
            return "Waiting";
        case TPlayerState::Buffering:
            return "Buffering";
        case TPlayerState::Playing:
            return "Playing";
        case TPlayerState::Paused:
            return "Paused";
        case TPlayerState::Ended:
            return "Ended";
        case TPlayerState::Failed:
            return "Failed";
    }
    // Reached only by a value outside the eight enumerators; the switch has no default, so
    // compilers can warn when a state is added.
    return "?";
}
