// One playlist form on any body (the form is chosen at build time): the parser never fails, and
// every entry it yields is an absolute station address, also after a nested resolution.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/net/Playlist.h"
#include "platform/net/StreamAddress.h"

namespace {

#if defined(FUZZ_PLAYLIST_M3U)
constexpr PlaylistFormat kForm = PlaylistFormat::M3u;
#elif defined(FUZZ_PLAYLIST_PLS)
constexpr PlaylistFormat kForm = PlaylistFormat::Pls;
#elif defined(FUZZ_PLAYLIST_REFERENCE)
constexpr PlaylistFormat kForm = PlaylistFormat::Reference;
#elif defined(FUZZ_PLAYLIST_ASX)
constexpr PlaylistFormat kForm = PlaylistFormat::Asx;
#elif defined(FUZZ_PLAYLIST_XSPF)
constexpr PlaylistFormat kForm = PlaylistFormat::Xspf;
#else
#error "name the form: FUZZ_PLAYLIST_M3U, _PLS, _REFERENCE, _ASX or _XSPF"
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    (void)PlaylistFormatByContent("text/plain", body);
    (void)PlaylistFormatByContent("", body);
    (void)IsHlsPlaylist(body);
    const PlaylistEntries entries =
        ParsePlaylist(kForm, body, "http://radio.example.org/lists/station.list?x=1");
    for (const std::string& url : entries.urls) {
        if (!IsStationAddress(url)) {
            std::abort();
        }
    }
    for (const std::string& nested : entries.nested) {
        if (!IsStationAddress(nested)) {
            std::abort();
        }
    }
    return 0;
}
