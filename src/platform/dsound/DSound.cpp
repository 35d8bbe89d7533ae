// Enumeration, device creation and the primary buffer, common to every backend.
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

#include "platform/dsound/DSoundBackend.h"
#include "platform/dsound/SoundRing.h"

namespace {

std::mutex& SpecMutex() {
    static std::mutex m;
    return m;
}

std::optional<std::string>& SpecOverride() {
    static std::optional<std::string> spec;
    return spec;
}

std::shared_ptr<TSoundBackend> CurrentBackend() {
    // A fresh backend is built on every call from the spec in force at that moment; only the copy
    // of the spec is taken under the lock.
    std::string spec;
    {
        const std::lock_guard lock(SpecMutex());
        // An override set through SetSoundDeviceSpec takes precedence; the environment variable is
        // read only when there is none.
        if (SpecOverride()) {
            spec = *SpecOverride();
        } else if (const char* env = std::getenv("VOLNAR_SOUND_DEVICE")) {
            spec = env;
        }
    }
    if (spec.empty() || spec == "sdl") {
        return MakeSdlSoundBackend();
    }
    if (spec == "null") {
        return MakeNullSoundBackend(1);
    }
    if (spec == "null-lost") {
        return MakeNullSoundBackend(1, true);
    }
    // Example: null:3 gives three devices; null:0, null:-2 or null:abc give one, because atoi
    // yields zero or less.
    if (spec.starts_with("null:")) {
        const int count = std::atoi(spec.c_str() + 5);
        return MakeNullSoundBackend(count > 0 ? count : 1);
    }
    // The path must be non-empty, so wav: alone falls through to the zero-device backend below.
    if (spec.starts_with("wav:") && spec.size() > 4) {
        return MakeWavSoundBackend(spec.substr(4));
    }
    // Any other spec yields a backend with no devices, so DirectSoundCreate then answers
    // DSERR_NODRIVER.
    return MakeNullSoundBackend(0);
}

// Converts UTF-8 to UTF-16, replacing each malformed part with U+FFFD instead of failing.
std::u16string Utf16(const std::string& s) {
    std::u16string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        char32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 0x6) {
            len = 2;
        } else if ((c >> 4) == 0xE) {
            len = 3;
        } else if ((c >> 3) == 0x1E) {
            len = 4;
        }
        if (len > 1) {
            // A sequence cut off by the end of the string consumes only its lead byte, as one
            // U+FFFD.
            if (i + len > s.size()) {
                len = 1;
            } else {
                // Keeps the lead byte's payload bits, for instance 0x7F >> 2 = 0x1F for a two-byte
                // lead. Example: C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = U+00E9.
                cp = c & (0x7F >> len);
                for (std::size_t k = 1; k < len; ++k) {
                    const auto cc = static_cast<unsigned char>(s[i + k]);
                    if ((cc >> 6) != 0x2) {
                        cp = 0xFFFD;
                        // The bad byte is not consumed, so the next pass rereads it as a lead
                        // byte.
                        len = k;
                        break;
                    }
                    cp = (cp << 6) | (cc & 0x3F);
                }
            }
        }
        i += len;
        if (cp > 0x10FFFF) {
            cp = 0xFFFD;
        }
        // Code points above the BMP become a surrogate pair. Example: U+1F600 minus 0x10000 is
        // 0xF600, giving 0xD83D and 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// The primary buffer only carries the output format; the device mixes the rings into it.
class TPrimaryBuffer final : public IDirectSoundBuffer {
public:
    // The primary buffer has no ring of its own, so locking and cursor calls are refused, while
    // Play and Stop succeed without doing anything.
    HRESULT Lock(std::uint32_t, std::uint32_t, void**, std::uint32_t*, void**, std::uint32_t*,
                 std::uint32_t) override {
        return DSERR_INVALIDCALL;
    }
    HRESULT Unlock(void*, std::uint32_t, void*, std::uint32_t) override {
        return DSERR_INVALIDCALL;
    }
    HRESULT GetCurrentPosition(std::uint32_t*, std::uint32_t*) override {
        return DSERR_INVALIDCALL;
    }
    HRESULT GetPlayPosition(std::uint64_t*, std::uint32_t*) override { return DSERR_INVALIDCALL; }
    HRESULT SetCurrentPosition(std::uint32_t) override { return DSERR_INVALIDCALL; }
    HRESULT Play(std::uint32_t, std::uint32_t, std::uint32_t) override { return DS_OK; }
    HRESULT Stop() override { return DS_OK; }
    HRESULT SetVolume(std::int32_t) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT GetVolume(std::int32_t*) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT SetFormat(const WAVEFORMATEX* format) override {
        if (format == nullptr) {
            return DSERR_INVALIDPARAM;
        }
        if (!IsPlayableFormat(*format)) {
            return DSERR_BADFORMAT;
        }
        FFormat = *format;
        return DS_OK;
    }

private:
    WAVEFORMATEX FFormat;
};

class TDirectSound final : public IDirectSound {
public:
    TDirectSound(std::shared_ptr<TSoundBackend> backend, TSoundDeviceInfo device)
        : FBackend(std::move(backend)), FDevice(std::move(device)) {}

    HRESULT SetCooperativeLevel(HWND, std::uint32_t dwLevel) override {
        // Accepts levels 1 through DSSCL_EXCLUSIVE + 1; the window is ignored.
        return dwLevel >= DSSCL_NORMAL && dwLevel <= DSSCL_EXCLUSIVE + 1 ? DS_OK
                                                                         : DSERR_INVALIDPARAM;
    }

    HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, std::unique_ptr<IDirectSoundBuffer>* out,
                              void* pUnkOuter) override {
        // dwSize must equal 36, the default of DSBUFFERDESC.
        if (desc == nullptr || out == nullptr || pUnkOuter != nullptr || desc->dwSize != 36) {
            return DSERR_INVALIDPARAM;
        }
        if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
            // A primary buffer takes no size and no format here; its format is set later through
            // SetFormat.
            if (desc->dwBufferBytes != 0 || desc->lpwfxFormat != nullptr) {
                return DSERR_INVALIDPARAM;
            }
            *out = std::make_unique<TPrimaryBuffer>();
            return DS_OK;
        }
        if (desc->lpwfxFormat == nullptr) {
            return DSERR_INVALIDPARAM;
        }
        const WAVEFORMATEX& format = *desc->lpwfxFormat;
        if (!IsPlayableFormat(format)) {
            return DSERR_BADFORMAT;
        }
        // A ring holds at least two whole frames, at most 0x0FFFFFFF bytes, and a whole number of
        // frames. Example: 16-bit stereo has nBlockAlign 4, so 8 bytes is the minimum and 44,102
        // is rejected.
        if (desc->dwBufferBytes < 2u * format.nBlockAlign || desc->dwBufferBytes > 0x0FFFFFFF ||
            desc->dwBufferBytes % format.nBlockAlign != 0) {
            return DSERR_INVALIDPARAM;
        }
        // The ring comes from the backend this device was opened with, even if the spec has
        // changed since.
        return FBackend->CreateRing(FDevice, format, desc->dwBufferBytes, desc->dwFlags, out);
    }

private:
    const std::shared_ptr<TSoundBackend> FBackend;
    const TSoundDeviceInfo FDevice;
};

}  // namespace

GUID DeviceIdForName(const std::string& name) {
    // Two FNV-1a passes with different seeds: stable across runs, which an index is not.
    GUID id{};
    // Both hashes use the FNV-1a prime and differ only in their starting values, so the two halves
    // of the id differ for the same name.
    std::uint64_t h1 = 0xcbf29ce484222325ull;
    std::uint64_t h2 = 0x84222325cbf29ce4ull;
    for (const char c : name) {
        h1 = (h1 ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
        h2 = (h2 ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    }
    for (int i = 0; i < 8; ++i) {
        id[i] = static_cast<std::uint8_t>(h1 >> (8 * i));
        id[8 + i] = static_cast<std::uint8_t>(h2 >> (8 * i));
    }
    // An all-zero result would mean the default device, so one byte is forced non-zero.
    if (id == GUID{}) {
        id[0] = 1;
    }
    return id;
}

void SetSoundDeviceSpec(const char* spec) {
    const std::lock_guard lock(SpecMutex());
    if (spec == nullptr) {
        SpecOverride().reset();
    } else {
        // The spec is copied into a std::string, so the caller's buffer need not outlive the call.
        SpecOverride() = spec;
    }
}

HWND GetDesktopWindow() {
    // The address of a function-local static serves as a non-null handle that is the same on every
    // call.
    static int desktop;
    return &desktop;
}

HRESULT DirectSoundEnumerateW(LPDSENUMCALLBACKW lpDSEnumCallback, void* lpContext) {
    if (lpDSEnumCallback == nullptr) {
        return DSERR_INVALIDPARAM;
    }
    const std::u16string module;
    // Each enumeration asks a freshly built backend for its devices, so a changed spec shows at
    // the next call.
    for (const TSoundDeviceInfo& device : CurrentBackend()->Devices()) {
        const std::u16string description = Utf16(device.Name);
        const bool isDefault = device.Id == GUID{};
        if (!lpDSEnumCallback(isDefault ? nullptr : &device.Id, description.c_str(), module.c_str(),
                              lpContext)) {
            break;
        }
    }
    return DS_OK;
}

HRESULT DirectSoundCreate(const GUID* lpcGuid, std::unique_ptr<IDirectSound>* ppDS,
                          void* pUnkOuter) {
    if (ppDS == nullptr || pUnkOuter != nullptr) {
        return DSERR_INVALIDPARAM;
    }
    // Null maps to the all-zero id, which only the default device carries because DeviceIdForName
    // never returns it.
    const GUID wanted = lpcGuid != nullptr ? *lpcGuid : GUID{};
    std::shared_ptr<TSoundBackend> backend = CurrentBackend();
    for (TSoundDeviceInfo& device : backend->Devices()) {
        if (device.Id == wanted) {
            *ppDS = std::make_unique<TDirectSound>(std::move(backend), std::move(device));
            return DS_OK;
        }
    }
    // No matching id, including any request on a backend with no devices, ends in DSERR_NODRIVER.
    return DSERR_NODRIVER;
}
