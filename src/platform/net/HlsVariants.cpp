// Reading a master playlist's variant list. The attribute lists follow the HLS form:
// NAME=value pairs separated by commas, values either plain or in double quotes (which may hold
// commas); lines may end in CR LF.
#include "platform/net/HlsVariants.h"

#include "platform/net/Playlist.h"
#include "platform/net/StreamAddress.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <optional>

namespace {

// Strips spaces, tabs, CR and LF from both ends, so a CR LF line end and any blanks around a key
// or plain value drop out.
std::string_view Trim(std::string_view s) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && isSpace(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && isSpace(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// substr clamps to the string's length, so a string shorter than the prefix compares unequal and
// gives false.
bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// The value of attribute name in an attribute list (quotes removed), if present.
std::optional<std::string_view> AttributeValue(std::string_view list, std::string_view name) {
    // i is the start of the current NAME=value pair; each round finds its '=', reads the value and
    // moves i past the comma that ends it. For BANDWIDTH=1000,CODECS="a,b" and name CODECS, the
    // first round skips BANDWIDTH and the second returns a,b.
    std::size_t i = 0;
    while (i < list.size()) {
        const auto eq = list.find('=', i);
        if (eq == std::string_view::npos) {
            break;
        }
        const std::string_view key = Trim(list.substr(i, eq - i));
        std::size_t end = 0;
        std::string_view value;
        // A quoted value runs to the next double quote, or to the list's end when it is never
        // closed; the pair's comma is searched from there, so commas inside the quotes do not
        // split it.
        if (eq + 1 < list.size() && list[eq + 1] == '"') {
            const auto close = list.find('"', eq + 2);
            const auto valueEnd = close == std::string_view::npos ? list.size() : close;
            value = list.substr(eq + 2, valueEnd - eq - 2);
            end = list.find(',', valueEnd);
        } else {
            end = list.find(',', eq + 1);
            value = Trim(
                list.substr(eq + 1, (end == std::string_view::npos ? list.size() : end) - eq - 1));
        }
        // Names compare with case, and the first pair of that name wins.
        if (key == name) {
            return value;
        }
        if (end == std::string_view::npos) {
            break;
        }
        i = end + 1;
    }
    return std::nullopt;
}

// A missing attribute, a value from_chars cannot read, or a negative number gives 0, which
// HlsVariantsByPreference puts last.
long Bandwidth(std::string_view attributes) {
    const auto value = AttributeValue(attributes, "BANDWIDTH");
    long bandwidth = 0;
    if (!value ||
        std::from_chars(value->data(), value->data() + value->size(), bandwidth).ec !=
            std::errc{} ||
        bandwidth < 0) {
        return 0;
    }
    return bandwidth;
}

}  // namespace

std::vector<HlsVariant> ParseHlsVariants(std::string_view body, const std::string& base) {
    std::vector<HlsVariant> variants;
    std::optional<long> pending;  // the bandwidth of a #EXT-X-STREAM-INF awaiting its address
    while (!body.empty()) {
        const auto lineEnd = body.find('\n');
        const std::string_view line = Trim(body.substr(0, lineEnd));
        // Drops the line and its LF; a last line without LF empties body and ends the loop.
        body.remove_prefix(lineEnd == std::string_view::npos ? body.size() : lineEnd + 1);
        if (StartsWith(line, "#EXT-X-STREAM-INF:")) {
            // 18 is the tag's length with its colon; a second STREAM-INF before any address
            // replaces the pending bandwidth.
            pending = Bandwidth(line.substr(18));
        } else if (StartsWith(line, "#EXT-X-MEDIA:")) {
            const std::string_view attributes = line.substr(13);
            // One audio rendition with a URI discards the whole list; a missing TYPE compares
            // unequal, since an empty optional never equals a value.
            if (AttributeValue(attributes, "TYPE") == std::string_view("AUDIO") &&
                AttributeValue(attributes, "URI")) {
                return {};
            }
        } else if (!line.empty() && line.front() != '#' && pending) {
            std::string url = ResolveUrl(base, line);
            if (IsStationAddress(url)) {
                variants.push_back({std::move(url), *pending});
            }
            // Cleared even when the address was refused, so the next address line cannot take this
            // bandwidth.
            pending.reset();
        }
    }
    return variants;
}

std::vector<std::string> HlsVariantsByPreference(std::vector<HlsVariant> variants,
                                                 long preferredBitRate) {
    const auto distance = [preferredBitRate](const HlsVariant& v) {
        return std::labs(v.bandwidth - preferredBitRate);
    };
    // stable_sort keeps the written order among ties: equal bandwidths, or both 0.
    std::stable_sort(variants.begin(), variants.end(),
                     [&distance](const HlsVariant& a, const HlsVariant& b) {
                         if ((a.bandwidth == 0) != (b.bandwidth == 0)) {
                             return b.bandwidth == 0;
                         }
                         if (a.bandwidth == 0) {
                             return false;
                         }
                         // With preferredBitRate 128000 and bandwidths 64000, 192000, 96000, 0:
                         // distances are 64000, 64000, 32000, so the order is 96000, 64000,
                         // 192000, then 0.
                         if (distance(a) != distance(b)) {
                             return distance(a) < distance(b);
                         }
                         return a.bandwidth < b.bandwidth;
                     });
    std::vector<std::string> urls;
    urls.reserve(variants.size());
    // An address listed under several variants is kept once, at its best place; moving url is
    // harmless because variants is this call's own copy.
    for (auto& variant : variants) {
        if (std::find(urls.begin(), urls.end(), variant.url) == urls.end()) {
            urls.push_back(std::move(variant.url));
        }
    }
    return urls;
}
