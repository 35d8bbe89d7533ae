// Fetching and nested resolution of playlists (the parsers live in PlaylistParse.cpp).
// Runs on the caller's thread, which is never the UI thread; a libcurl easy handle per transfer.
#include "platform/net/Playlist.h"
#include "platform/net/HlsVariants.h"
#include "platform/net/StreamAddress.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <mutex>

namespace {

struct CurlEasyCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyCleanup>;

bool IStartsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), s.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

bool IsHttp(std::string_view url) {
    return IStartsWith(url, "http://") || IStartsWith(url, "https://");
}

// Addresses whose extension says "audio" are streams: asking the server first would cost every
// start a second connection for nothing.
bool IsStreamByExtension(std::string_view url) {
    url = url.substr(0, url.find_first_of("?#"));
    const auto dot = url.rfind('.');
    if (dot == std::string_view::npos || url.find('/', dot) != std::string_view::npos) {
        return false;
    }
    static constexpr std::array kStreams = {"mp3", "aac", "aacp", "ogg", "oga", "opus", "flac",
                                            "wma", "asf", "nsv",  "mp4", "m4a", "wav"};
    const auto ext = url.substr(dot + 1);
    return std::any_of(kStreams.begin(), kStreams.end(), [ext](const char* known) {
        return ext.size() == std::char_traits<char>::length(known) && IStartsWith(ext, known);
    });
}

enum class FetchMode {
    Playlist,  // the address is a playlist by its name: read it whole (within the cap)
    Probe,     // unknown: read the headers and the first bytes, give up as soon as it is a stream
};

struct Fetched {
    bool ok = false;  // complete 2xx reply (or a probe that identified a playlist)
    std::string contentType;
    std::string body;
    std::string error;
    PlaylistFormat probed = PlaylistFormat::None;
};

struct TransferState {
    FetchMode mode;
    std::size_t maxBytes;
    const std::atomic<bool>* cancel;
    CURL* handle;
    std::string body;
    bool tooLarge = false;
    bool probeDecided = false;
    PlaylistFormat probed = PlaylistFormat::None;
};

constexpr std::size_t kSniffBytes = 1024;

std::size_t OnData(char* data, std::size_t size, std::size_t count, void* user) {
    auto& state = *static_cast<TransferState*>(user);
    const std::size_t bytes = size * count;
    if (state.body.size() + bytes > state.maxBytes) {
        state.tooLarge = true;
        return 0;
    }
    state.body.append(data, bytes);
    if (state.mode == FetchMode::Probe && !state.probeDecided) {
        long status = 0;
        curl_easy_getinfo(state.handle, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 300) {
            return 0;  // an error page: the player opens the address itself and reports the failure
        }
        const char* type = nullptr;
        curl_easy_getinfo(state.handle, CURLINFO_CONTENT_TYPE, &type);
        const std::string_view contentType = type != nullptr ? type : "";
        state.probed = PlaylistFormatByContent(contentType, state.body);
        // A stream never ends, so the answer must come from the type or the first kilobyte.
        if (state.probed == PlaylistFormat::None &&
            (!contentType.empty() || state.body.size() >= kSniffBytes)) {
            state.probeDecided = true;
            return 0;
        }
        if (state.probed != PlaylistFormat::None && state.body.size() >= kSniffBytes) {
            state.probeDecided = true;
        }
    }
    return bytes;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto& state = *static_cast<TransferState*>(user);
    return state.cancel != nullptr && state.cancel->load(std::memory_order_relaxed) ? 1 : 0;
}

Fetched Fetch(const std::string& url, FetchMode mode, const std::atomic<bool>* cancel,
              const PlaylistLimits& limits) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    Fetched result;
    const CurlEasy handle(curl_easy_init());
    if (!handle) {
        result.error = "libcurl is unavailable";
        return result;
    }
    TransferState state{mode, limits.maxBytes, cancel, handle.get(), {}};
    std::array<char, CURL_ERROR_SIZE> errorBuffer{};
    CURL* h = handle.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, limits.totalTimeoutMs);
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Volnar/1.5.3");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnData);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &state);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer.data());
    // SHOUTcast v1 servers answer "ICY 200 OK" without an HTTP status line.
    curl_easy_setopt(h, CURLOPT_HTTP09_ALLOWED, 1L);

    const CURLcode code = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    const char* type = nullptr;
    curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type);
    result.contentType = type != nullptr ? type : "";
    result.probed = state.probed;

    if (mode == FetchMode::Probe) {
        // A probe cut short on purpose is a success when the first bytes identified a playlist.
        if (state.probed == PlaylistFormat::None || (code != CURLE_OK && !state.probeDecided) ||
            status >= 300) {
            result.error = "not a playlist";
            return result;
        }
        if (code != CURLE_OK) {
            result.error = "playlist transfer failed";
            return result;
        }
    } else if (state.tooLarge) {
        result.error = "playlist is larger than " + std::to_string(limits.maxBytes / 1024) + " KiB";
        return result;
    } else if (code != CURLE_OK) {
        result.error = errorBuffer[0] != '\0' ? errorBuffer.data() : curl_easy_strerror(code);
        return result;
    } else if (status < 200 || status >= 300) {
        result.error = "HTTP status " + std::to_string(status);
        return result;
    }
    result.ok = true;
    result.body = std::move(state.body);
    return result;
}

struct Resolver {
    const std::atomic<bool>* cancel;
    const PlaylistLimits& limits;
    std::vector<std::string> urls;
    std::string firstError;

    void Add(const std::string& url) {
        if (std::find(urls.begin(), urls.end(), url) == urls.end()) {
            urls.push_back(url);
        }
    }

    void Fail(const std::string& url, const std::string& why) {
        if (firstError.empty()) {
            firstError = url + ": " + why;
        }
    }

    // depth counts the playlists above this address.
    void Resolve(const std::string& url, int depth) {
        if (cancel != nullptr && cancel->load()) {
            return;
        }
        const PlaylistFormat byName = PlaylistFormatByUrl(url);
        // Nested addresses are playlists by their playlist's word (an ASX entryref), so only the
        // address written is left unasked.
        const bool leaveUnasked = depth == 0 && !limits.probeUnknown;
        if (!IsHttp(url) ||
            (byName == PlaylistFormat::None && (leaveUnasked || IsStreamByExtension(url)))) {
            Add(url);
            return;
        }
        if (depth >= limits.maxDepth) {
            Fail(url, "playlists nested too deep");
            return;
        }
        const Fetched fetched =
            Fetch(url, byName == PlaylistFormat::None ? FetchMode::Probe : FetchMode::Playlist,
                  cancel, limits);
        if (byName == PlaylistFormat::None && !fetched.ok) {
            Add(url);  // a stream, or an address the player will report on
            return;
        }
        if (!fetched.ok) {
            Fail(url, fetched.error);
            return;
        }
        if (IsHlsPlaylist(fetched.body)) {
            // A master playlist: its variants, the preferred bit rate first, so that both
            // engines play the same variant and a variant that fails gives way to the next.
            // A media playlist (no variants) is opened as it is.
            const auto variants = HlsVariantsByPreference(ParseHlsVariants(fetched.body, url));
            if (variants.empty()) {
                Add(url);
            }
            for (const auto& variant : variants) {
                Add(variant);
            }
            return;
        }
        // The content decides when it names a format; a misnamed file still parses.
        PlaylistFormat format = PlaylistFormatByContent(fetched.contentType, fetched.body);
        if (format == PlaylistFormat::None) {
            format = byName;
        }
        const PlaylistEntries entries = ParsePlaylist(format, fetched.body, url);
        if (entries.urls.empty()) {
            Fail(url, "the playlist has no playable entries");
            return;
        }
        for (const auto& entry : entries.urls) {
            if (std::find(entries.nested.begin(), entries.nested.end(), entry) !=
                entries.nested.end()) {
                Resolve(entry, depth + 1);
            } else {
                Add(entry);
            }
        }
    }
};

}  // namespace

PlaylistResolution ResolvePlaylist(const std::string& url, const std::atomic<bool>* cancel,
                                   const PlaylistLimits& limits) {
    PlaylistResolution result;
    if (!IsStationAddress(url)) {
        result.error = url + ": not an http, https or mms address";
        return result;
    }
    Resolver resolver{cancel, limits, {}, {}};
    resolver.Resolve(url, 0);
    if (cancel != nullptr && cancel->load()) {
        result.error = "cancelled";
    } else if (resolver.urls.empty()) {
        result.error =
            resolver.firstError.empty() ? url + ": nothing to play" : resolver.firstError;
    } else {
        result.urls = std::move(resolver.urls);
    }
    return result;
}
