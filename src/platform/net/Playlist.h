// Playlist resolution shared by both engines: decides whether an address names a playlist
// (.m3u, .m3u8 that is not HLS, .pls, .asx, .xspf, the Windows Media "Reference" form), fetches
// and parses it, and returns the stream addresses to try in order. Standard library and libcurl
// only, so that either engine can call it; it blocks and belongs on a worker thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum class PlaylistFormat {
    None,       // not a playlist: a stream (or HLS, which the player opens itself)
    M3u,        // .m3u / .m3u8 without #EXT-X- tags
    Pls,        // [playlist] File1=...
    Reference,  // [Reference] Ref1=...
    Asx,        // <asx><entry><ref href=.../></entry></asx>
    Xspf,       // <playlist><trackList><track><location>...</location>
};

struct PlaylistEntries {
    std::vector<std::string> urls;    // absolute addresses in playlist order
    std::vector<std::string> nested;  // addresses among urls that name playlists themselves
};

// Parsers. base is the address the playlist came from; relative entries are resolved against it.
// Entries are station addresses only (IsStationAddress): a remote playlist never makes the player
// open local files. Malformed input yields the entries that could be read, possibly none.
PlaylistEntries ParseM3u(std::string_view body, const std::string& base);
PlaylistEntries ParsePls(std::string_view body, const std::string& base);
PlaylistEntries ParseReference(std::string_view body, const std::string& base);
PlaylistEntries ParseAsx(std::string_view body, const std::string& base);
PlaylistEntries ParseXspf(std::string_view body, const std::string& base);

// Format by the address's path extension alone (query and fragment ignored).
PlaylistFormat PlaylistFormatByUrl(std::string_view url);
// Format by the server's Content-Type (parameters ignored) and, where the type is ambiguous
// (video/x-ms-asf, text/plain, no type at all), by the body's first bytes.
PlaylistFormat PlaylistFormatByContent(std::string_view contentType, std::string_view body);
// True for an HLS media or master playlist (any #EXT-X- tag), which is played as it is.
bool IsHlsPlaylist(std::string_view body);

// Parses body as format (None yields no entries).
PlaylistEntries ParsePlaylist(PlaylistFormat format, std::string_view body,
                              const std::string& base);

// Resolves base + reference as a browser would; empty when the result is not a valid address.
std::string ResolveUrl(const std::string& base, std::string_view reference);

struct PlaylistResolution {
    std::vector<std::string> urls;  // stream addresses to try in order; empty when error is set
    std::string error;              // readable reason when nothing playable was found
};

struct PlaylistLimits {
    std::size_t maxBytes = 256 * 1024;  // a playlist larger than this is refused
    long connectTimeoutMs = 10000;
    long totalTimeoutMs = 15000;
    int maxDepth = 3;  // playlists nested deeper than this are dropped
    // Whether an address that is neither a stream nor a playlist by its name is asked for. A
    // player that opens it itself and can tell a playlist from the answer (the default engine)
    // saves the second connection by leaving this off and asking again only for such answers.
    bool probeUnknown = true;
};

// Resolves url: an address that is not a station address (IsStationAddress) is refused with an
// error and nothing is opened; a stream address comes back as it is; a playlist is fetched, parsed
// and its nested playlists resolved in turn (duplicates removed, order kept). An HLS media playlist
// comes back as it is; an HLS master playlist gives its variants' playlists, the one nearest to
// kPreferredHlsBitRate first (HlsVariants.h). An address that is
// neither a known stream nor a playlist by its extension is asked for once (unless
// limits.probeUnknown is off); when that request fails or the reply is not a playlist, the address
// comes back unchanged and the player reports what it meets. cancel, when set, makes a transfer in
// progress give up at once.
PlaylistResolution ResolvePlaylist(const std::string& url,
                                   const std::atomic<bool>* cancel = nullptr,
                                   const PlaylistLimits& limits = {});
