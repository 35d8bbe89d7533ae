/*
 * Free functions that hand each playback call to ActivePlayer, the program's player while the main
 * window lives; without one, commands are dropped.
 */
#include "playback/RadioWork.h"

#include "playback/Player.h"

void PlayStream(const QString& address) {
    if (ActivePlayer != nullptr) {
        ActivePlayer->PlayStream(address);
    }
}

void StopPlayback() {
    if (ActivePlayer != nullptr) {
        ActivePlayer->StopPlayback();
    }
}

void PausePlayback() {
    if (ActivePlayer != nullptr) {
        ActivePlayer->PausePlayback();
    }
}

void ResumePlayback() {
    if (ActivePlayer != nullptr) {
        ActivePlayer->ResumePlayback();
    }
}

void PlayRandomStation(bool notify) {
    if (ActivePlayer != nullptr) {
        ActivePlayer->PlayRandomStation(notify);
    }
}

bool IsPlaying() {
    // False both when no player exists and when it is not playing; the short-circuit never calls
    // through null.
    return ActivePlayer != nullptr && ActivePlayer->IsPlaying();
}

void UpdateNowPlaying() {
    if (ActivePlayer != nullptr) {
        ActivePlayer->UpdateNowPlaying();
    }
}
