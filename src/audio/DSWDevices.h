// DSW_Devices: the sound output devices found when an output is constructed, at most 16, the
// default device first with an all-zero id.
#pragma once

#include <array>
#include <cstdint>

#include "platform/dsound/DSoundApi.h"

struct TDSWDeviceInfo {
    GUID guid{};                  // all zero for the primary sound device
    char16_t description[128]{};  // at most 127 characters, null-terminated
};

struct DSW_Devices {
    std::int32_t devcount = 0;
    std::array<TDSWDeviceInfo, 16> dinfo{};
};

// The enumeration callback: lpContext is the DSW_Devices being filled. Returns false (ending the
// enumeration) once 16 devices are listed.
bool DSW_EnumCallback(const GUID* lpGuid, const char16_t* lpcstrDescription,
                      const char16_t* lpcstrModule, void* lpContext);

void ListDevices(DSW_Devices& Devices);
