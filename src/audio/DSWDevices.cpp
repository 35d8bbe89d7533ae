/*
 * Fills DSW_Devices through the enumeration callback, one entry per device found, until the 16
 * entries are taken.
 */
#include "audio/DSWDevices.h"

bool DSW_EnumCallback(const GUID* lpGuid, const char16_t* lpcstrDescription, const char16_t*,
                      void* lpContext) {
    auto& devices = *static_cast<DSW_Devices*>(lpContext);
    if (devices.devcount >= static_cast<std::int32_t>(devices.dinfo.size())) {
        return false;
    }
    TDSWDeviceInfo& entry = devices.dinfo[static_cast<std::size_t>(devices.devcount)];
    // A null id pointer leaves the entry's guid zero-initialised.
    entry.guid = lpGuid != nullptr ? *lpGuid : GUID{};
    std::size_t n = 0;
    if (lpcstrDescription != nullptr) {
        while (n < 127 && lpcstrDescription[n] != u'\0') {
            entry.description[n] = lpcstrDescription[n];
            ++n;
        }
        // A cut must not leave half of a surrogate pair behind.
        if (n == 127 && lpcstrDescription[n] != u'\0' && entry.description[n - 1] >= 0xD800 &&
            entry.description[n - 1] <= 0xDBFF) {
            // A description whose 127th unit is a high surrogate keeps 126 units, so the pair is
            // dropped whole.
            --n;
        }
    }
    // n is at most 127, so the terminator always fits the 128-unit field.
    entry.description[n] = u'\0';
    ++devices.devcount;
    return true;
}

void ListDevices(DSW_Devices& Devices) {
    Devices.devcount = 0;
    DirectSoundEnumerateW(&DSW_EnumCallback, &Devices);
}
