// The program-wide playback state that the windows, the hot keys and the engines share.
// UI thread only.
#pragma once

#include <QString>
#include <cstdint>

class TsListView;

// Which engine plays. Chosen by the start options "-dx" and "-wmp" only.
enum class TPlayerBackend : std::uint8_t {
    WMP = 0,  // the media player control
    DX = 1,   // the pipeline: streamed input feeding the sound-device output
};

inline TPlayerBackend PlayerBackend = TPlayerBackend::WMP;

// The address an engine last reported as playing; empty until something has played, and never
// empty again afterwards.
inline QString CurrentStreamUrl;

// The item last started by a double-click and the list it came from (the station list, the
// favourites or the search results). The index counts in that list.
inline int CurrentStationIndex = 0;
inline QString CurrentStationName;
inline TsListView* CurrentStationList = nullptr;
// The address that last double-click started. A player error removes the started station only
// when it is this address that failed, not a random or command-line start that came later.
inline QString CurrentStationAddress;

// While true, every volume change clears the mute mark.
inline bool VolumeChangeUnmutes = true;
// The volume position saved when muting, restored when unmuting.
inline int VolumeBeforeMute = 0;
