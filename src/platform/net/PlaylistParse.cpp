// The playlist parsers and the format detection. Playlists found on radio sites are often
// hand-written: the XML forms are scanned tolerantly (case-insensitive names, unescaped '&',
// missing closing tags) instead of being rejected by a strict parser.
#include "platform/net/Playlist.h"
#include "platform/net/StreamAddress.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <map>
#include <memory>
#include <optional>

namespace {

// The cast to unsigned char keeps bytes of 0x80 and above out of std::tolower's undefined negative
// range.
char Lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Sizes are compared first, so std::equal never reads past the end of b.
bool IEquals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

bool IStartsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && IEquals(s.substr(0, prefix.size()), prefix);
}

// Strips ASCII whitespace at both ends; input of nothing but spaces gives an empty view.
std::string_view Trim(std::string_view s) {
    const auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
    };
    while (!s.empty() && isSpace(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && isSpace(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// Writes one code point as one to four UTF-8 bytes and writes nothing for values of 0x110000 or
// more. Example: U+00E9 is below 0x800, so it becomes 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F)
// = 0xA9.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x110000) {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Playlists saved by Windows tools come as UTF-8 with a mark or as UTF-16; the parsers work on
// UTF-8 (addresses are ASCII in practice, so other 8-bit encodings pass through untouched).
std::string ToUtf8(std::string_view body) {
    // With the three-byte UTF-8 mark, only the mark is removed; the rest is already UTF-8.
    if (body.size() >= 3 && body.substr(0, 3) == "\xEF\xBB\xBF") {
        return std::string(body.substr(3));
    }
    const bool le = body.size() >= 2 && body.substr(0, 2) == "\xFF\xFE";
    const bool be = body.size() >= 2 && body.substr(0, 2) == "\xFE\xFF";
    if (!le && !be) {
        return std::string(body);
    }
    std::string out;
    out.reserve(body.size() / 2);
    char32_t high = 0;
    // Starts at 2 to skip the mark and stops once fewer than two bytes remain, so an odd final
    // byte is ignored.
    for (std::size_t i = 2; i + 1 < body.size(); i += 2) {
        const auto b0 = static_cast<unsigned char>(body[i]);
        const auto b1 = static_cast<unsigned char>(body[i + 1]);
        // Example: the little-endian bytes 0x41 0x00 make the unit 0x0041.
        const char32_t unit = le ? (b0 | (b1 << 8)) : ((b0 << 8) | b1);
        // A high surrogate is held until the next unit shows whether it has its low half.
        if (unit >= 0xD800 && unit < 0xDC00) {
            high = unit;
            continue;
        }
        if (unit >= 0xDC00 && unit < 0xE000) {
            // Example: 0xD83D then 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A low
            // surrogate with no high one before it is dropped.
            if (high != 0) {
                AppendUtf8(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
            }
            high = 0;
            continue;
        }
        // A held high surrogate followed by anything other than a low one is dropped.
        high = 0;
        AppendUtf8(out, unit);
    }
    return out;
}

// Splits at each CR or LF, so CRLF yields an empty line between two lines, which every caller
// skips. A final line break adds no empty line, because the loop ends when the text runs out.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find_first_of("\r\n");
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Decodes the five XML entities and numeric references; an '&' that starts none of them is kept,
// as hand-written ASX files use bare '&' in query strings.
std::string DecodeEntities(std::string_view s) {
    // Builds a new string, copying bytes as they come and expanding each recognised reference in
    // place.
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out += s[i];
            continue;
        }
        const auto semi = s.find(';', i);
        // Only a ';' within ten bytes can end a reference. Example: in "a=1&b=2;" the ';' is four
        // bytes away, but "b=2" names nothing, so the '&' is kept.
        if (semi == std::string_view::npos || semi - i > 10) {
            out += '&';
            continue;
        }
        const auto name = s.substr(i + 1, semi - i - 1);
        std::optional<char32_t> cp;
        if (name == "amp") {
            cp = U'&';
        } else if (name == "lt") {
            cp = U'<';
        } else if (name == "gt") {
            cp = U'>';
        } else if (name == "quot") {
            cp = U'"';
        } else if (name == "apos") {
            cp = U'\'';
        } else if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const auto digits = name.substr(hex ? 2 : 1);
            unsigned long value = 0;
            const auto [end, ec] =
                std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
            if (ec == std::errc() && end == digits.data() + digits.size() && value > 0 &&
                value < 0x110000) {
                cp = static_cast<char32_t>(value);
            }
        }
        // Only the '&' is written here; the name after it is copied byte by byte on the following
        // turns.
        if (!cp) {
            out += '&';
            continue;
        }
        AppendUtf8(out, *cp);
        // The loop's own increment then moves past the ';'.
        i = semi;
    }
    return out;
}

// Resolves each raw entry against base, drops anything that is not a station address, and keeps
// the rest in order. A nested entry is recorded in both lists, so nested is always a subset of
// urls. base is held by reference and must outlive the collector.
struct EntryCollector {
    const std::string& base;
    PlaylistEntries entries;

    void Add(std::string_view raw, bool nested = false) {
        // Resolving comes before the scheme test, so a relative entry such as "live.mp3" under an
        // http base is kept.
        std::string url = ResolveUrl(base, Trim(raw));
        if (!IsStationAddress(url)) {
            return;
        }
        if (nested) {
            entries.nested.push_back(url);
        }
        entries.urls.push_back(std::move(url));
    }
};

// "Key<N>=value" lines of the INI-like forms, ordered by N; a missing or repeated N keeps file
// order.
PlaylistEntries ParseNumberedKeys(std::string_view body, const std::string& base,
                                  std::string_view key) {
    // Example: "File2=b" before "File1=a" yields a then b. A multimap keeps equal keys in
    // insertion order, which is what keeps repeated numbers in file order.
    const std::string text = ToUtf8(body);
    std::multimap<long, std::string_view> numbered;
    for (const auto line : Lines(text)) {
        const auto trimmed = Trim(line);
        const auto eq = trimmed.find('=');
        // The key matches in any case, so "file1=" counts as "File"; lines such as "Title1=" or
        // "NumberOfEntries=" are skipped here.
        if (eq == std::string_view::npos || !IStartsWith(trimmed, key)) {
            continue;
        }
        // Example: "File 3 = x" gives the index "3"; the value is left untrimmed here because Add
        // trims it.
        const auto index = Trim(trimmed.substr(key.size(), eq - key.size()));
        long n = 0;
        const auto [end, ec] = std::from_chars(index.data(), index.data() + index.size(), n);
        // An empty, non-numeric or partly numeric index, such as "Files1", skips the line.
        if (index.empty() || ec != std::errc() || end != index.data() + index.size()) {
            continue;
        }
        numbered.emplace(n, trimmed.substr(eq + 1));
    }
    EntryCollector collector{base, {}};
    for (const auto& [n, value] : numbered) {
        collector.Add(value);
    }
    return std::move(collector.entries);
}

// One tag found by NextTag: its lower-case name, the raw text between the name and '>', and the
// offset where scanning resumes.
struct Tag {
    std::string name;  // lower case; starts with '/' for a closing tag
    std::string_view attributes;
    std::size_t end = 0;  // offset just past '>'
};

// The next tag at or after pos, skipping comments, processing instructions and declarations.
std::optional<Tag> NextTag(std::string_view text, std::size_t pos) {
    // Any unterminated comment or tag returns nullopt, which ends the caller's scan.
    while (true) {
        const auto open = text.find('<', pos);
        if (open == std::string_view::npos) {
            return std::nullopt;
        }
        // Checked before the '>' search because a comment may itself contain '>'.
        if (text.substr(open, 4) == "<!--") {
            const auto close = text.find("-->", open + 4);
            if (close == std::string_view::npos) {
                return std::nullopt;
            }
            pos = close + 3;
            continue;
        }
        const auto close = text.find('>', open + 1);
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        // Tags beginning "<?" or "<!", CDATA included, are skipped to their first '>'.
        if (open + 1 < text.size() && (text[open + 1] == '?' || text[open + 1] == '!')) {
            pos = close + 1;
            continue;
        }
        Tag tag;
        std::size_t i = open + 1;
        // Example: "</Ref>" gives the name "/ref" and "<REF HREF=x>" gives "ref" with the
        // attributes " HREF=x".
        while (i < close && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '/' ||
                             text[i] == ':' || text[i] == '-' || text[i] == '_')) {
            tag.name += Lower(text[i]);
            ++i;
        }
        tag.attributes = text.substr(i, close - i);
        tag.end = close + 1;
        return tag;
    }
}

std::optional<std::string> Attribute(std::string_view attributes, std::string_view name) {
    std::size_t i = 0;
    while (i < attributes.size()) {
        while (i < attributes.size() && !std::isalpha(static_cast<unsigned char>(attributes[i]))) {
            ++i;
        }
        const auto nameStart = i;
        while (i < attributes.size() && (std::isalnum(static_cast<unsigned char>(attributes[i])) ||
                                         attributes[i] == '-' || attributes[i] == ':')) {
            ++i;
        }
        const auto attrName = attributes.substr(nameStart, i - nameStart);
        while (i < attributes.size() && attributes[i] == ' ') {
            ++i;
        }
        if (i >= attributes.size() || attributes[i] != '=') {
            continue;
        }
        ++i;
        while (i < attributes.size() && attributes[i] == ' ') {
            ++i;
        }
        std::string_view value;
        if (i < attributes.size() && (attributes[i] == '"' || attributes[i] == '\'')) {
            const char quote = attributes[i];
            const auto end = attributes.find(quote, i + 1);
            value = attributes.substr(
                i + 1, (end == std::string_view::npos ? attributes.size() : end) - i - 1);
            i = end == std::string_view::npos ? attributes.size() : end + 1;
        } else {
            const auto start = i;
            while (i < attributes.size() && attributes[i] != ' ' && attributes[i] != '/' &&
                   attributes[i] != '\t') {
                ++i;
            }
            value = attributes.substr(start, i - start);
        }
        if (IEquals(attrName, name)) {
            return DecodeEntities(value);
        }
    }
    return std::nullopt;
}

// Example: "<![CDATA[x]]>" has 13 bytes and gives "x"; the 12-byte check makes sure both markers
// fit.
std::string_view WithoutCdata(std::string_view s) {
    s = Trim(s);
    if (s.substr(0, 9) == "<![CDATA[" && s.size() >= 12 && s.substr(s.size() - 3) == "]]>") {
        return s.substr(9, s.size() - 12);
    }
    return s;
}

std::string_view PathOf(std::string_view url) {
    const auto end = url.find_first_of("?#");
    url = url.substr(0, end);
    const auto scheme = url.find("://");
    if (scheme != std::string_view::npos) {
        const auto slash = url.find('/', scheme + 3);
        url = slash == std::string_view::npos ? std::string_view() : url.substr(slash);
    }
    return url;
}

// Looks only at the first 512 bytes, converted from UTF-16 or marked UTF-8, ignoring leading
// whitespace and case.
bool StartsAfterSpace(std::string_view body, std::string_view prefix) {
    return IStartsWith(Trim(ToUtf8(body.substr(0, 512))), prefix);
}

}  // namespace

std::string ResolveUrl(const std::string& base, std::string_view reference) {
    // Spaces and control or 8-bit bytes are not allowed in addresses, yet playlists written by
    // hand contain them; they are percent-encoded as a browser would before parsing.
    std::string encoded;
    for (const char c : reference) {
        const auto byte = static_cast<unsigned char>(c);
        // A backslash becomes '/'; the other listed bytes become '%' and two upper-case hex
        // digits, so a space is written as "%20".
        if (byte <= 0x20 || byte >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\') {
            if (c == '\\') {
                encoded += '/';
                continue;
            }
            static constexpr char kHex[] = "0123456789ABCDEF";
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0xF];
        } else {
            encoded += c;
        }
    }
    if (encoded.empty()) {
        return {};
    }
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
    if (!handle) {
        return {};
    }
    // Lets libcurl accept schemes it cannot fetch itself, such as mms.
    constexpr unsigned kFlags = CURLU_NON_SUPPORT_SCHEME;
    if (!base.empty() &&
        curl_url_set(handle.get(), CURLUPART_URL, base.c_str(), kFlags) != CURLUE_OK) {
        return {};
    }
    if (curl_url_set(handle.get(), CURLUPART_URL, encoded.c_str(), kFlags) != CURLUE_OK) {
        return {};
    }
    // A relative reference against no base fails above; the scheme is checked by the caller.
    char* out = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_URL, &out, 0) != CURLUE_OK || out == nullptr) {
        return {};
    }
    std::string result(out);
    // Memory from curl_url_get must be given back with curl_free.
    curl_free(out);
    return result;
}

// Every non-blank line that does not start with '#' is an entry; an entry is nested when its own
// extension names a playlist format.
PlaylistEntries ParseM3u(std::string_view body, const std::string& base) {
    const std::string text = ToUtf8(body);
    EntryCollector collector{base, {}};
    for (const auto line : Lines(text)) {
        const auto trimmed = Trim(line);
        if (trimmed.empty() || trimmed.front() == '#') {
            continue;
        }
        collector.Add(trimmed, PlaylistFormatByUrl(trimmed) != PlaylistFormat::None);
    }
    return std::move(collector.entries);
}

// Nested entries are chosen after resolving, from the extension of the full resolved address.
PlaylistEntries ParsePls(std::string_view body, const std::string& base) {
    auto entries = ParseNumberedKeys(body, base, "File");
    for (const auto& url : entries.urls) {
        if (PlaylistFormatByUrl(url) != PlaylistFormat::None) {
            entries.nested.push_back(url);
        }
    }
    return entries;
}

// Unlike ParsePls, no entry is put in nested.
PlaylistEntries ParseReference(std::string_view body, const std::string& base) {
    // Ref addresses are Windows Media streams served over HTTP (MMSH), never playlists.
    return ParseNumberedKeys(body, base, "Ref");
}

// Takes the href of each <ref> and <entryref> in document order; an entryref is always nested and
// a ref only by its extension. Closing tags carry '/' in the name and so never match.
PlaylistEntries ParseAsx(std::string_view body, const std::string& base) {
    const std::string text = ToUtf8(body);
    EntryCollector collector{base, {}};
    for (auto tag = NextTag(text, 0); tag; tag = NextTag(text, tag->end)) {
        const bool ref = tag->name == "ref";
        const bool entryRef = tag->name == "entryref";
        if (!ref && !entryRef) {
            continue;
        }
        if (const auto href = Attribute(tag->attributes, "href")) {
            collector.Add(*href, entryRef || PlaylistFormatByUrl(*href) != PlaylistFormat::None);
        }
    }
    return std::move(collector.entries);
}

PlaylistEntries ParseXspf(std::string_view body, const std::string& base) {
    const std::string text = ToUtf8(body);
    EntryCollector collector{base, {}};
    // Only a location inside a track counts; the depth is clamped at zero, so a stray </track>
    // cannot make later tracks look outside.
    int trackDepth = 0;
    for (auto tag = NextTag(text, 0); tag; tag = NextTag(text, tag->end)) {
        if (tag->name == "track") {
            ++trackDepth;
        } else if (tag->name == "/track") {
            trackDepth = std::max(0, trackDepth - 1);
        } else if (tag->name == "location" && trackDepth > 0) {
            auto close = text.find("</", tag->end);
            // CDATA may itself hold "</"; its end marker comes first then.
            const auto cdata = text.find("<![CDATA[", tag->end);
            if (cdata == tag->end || (cdata != std::string::npos && cdata < close)) {
                const auto cdataEnd = text.find("]]>", cdata);
                close =
                    cdataEnd == std::string::npos ? std::string::npos : text.find("</", cdataEnd);
            }
            if (close == std::string::npos) {
                // An unterminated location ends the scan; entries already found are kept.
                break;
            }
            const auto raw = std::string_view(text).substr(tag->end, close - tag->end);
            const auto inner = WithoutCdata(raw);
            // Entities are decoded only when no CDATA was removed, since CDATA content is literal.
            const std::string value =
                inner.data() == Trim(raw).data() ? DecodeEntities(inner) : std::string(inner);
            collector.Add(value, PlaylistFormatByUrl(value) != PlaylistFormat::None);
        }
    }
    return std::move(collector.entries);
}

PlaylistFormat PlaylistFormatByUrl(std::string_view url) {
    const auto path = PathOf(url);
    const auto dot = path.rfind('.');
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) {
        return PlaylistFormat::None;
    }
    const auto ext = path.substr(dot + 1);
    if (IEquals(ext, "m3u") || IEquals(ext, "m3u8")) {
        return PlaylistFormat::M3u;
    }
    if (IEquals(ext, "pls")) {
        return PlaylistFormat::Pls;
    }
    if (IEquals(ext, "asx") || IEquals(ext, "wax") || IEquals(ext, "wvx")) {
        return PlaylistFormat::Asx;
    }
    if (IEquals(ext, "xspf")) {
        return PlaylistFormat::Xspf;
    }
    return PlaylistFormat::None;
}

// Parameters after ';' are dropped, so "audio/x-scpls; charset=utf-8" gives Pls. A declared
// playlist type wins over the body; Reference is found only by looking at the body.
PlaylistFormat PlaylistFormatByContent(std::string_view contentType, std::string_view body) {
    const auto semi = contentType.find(';');
    const auto type = Trim(contentType.substr(0, semi));
    if (IEquals(type, "audio/x-mpegurl") || IEquals(type, "audio/mpegurl") ||
        IEquals(type, "application/x-mpegurl") || IEquals(type, "application/vnd.apple.mpegurl")) {
        return PlaylistFormat::M3u;
    }
    if (IEquals(type, "audio/x-scpls") || IEquals(type, "audio/scpls")) {
        return PlaylistFormat::Pls;
    }
    if (IEquals(type, "application/xspf+xml")) {
        return PlaylistFormat::Xspf;
    }
    if (IEquals(type, "video/x-ms-asx") || IEquals(type, "audio/x-ms-wax") ||
        IEquals(type, "video/x-ms-wvx")) {
        return PlaylistFormat::Asx;
    }
    // Windows Media servers answer with video/x-ms-asf both for the stream and for its ASX or
    // Reference description; only the body tells them apart. text/plain and untyped answers of
    // small web servers are recognised by their first bytes too.
    const bool sniff = type.empty() || IEquals(type, "video/x-ms-asf") ||
                       IEquals(type, "text/plain") || IEquals(type, "application/octet-stream") ||
                       IEquals(type, "text/xml") || IEquals(type, "application/xml");
    // Any other declared type, such as an audio type, is taken as a stream and the body is not
    // read.
    if (!sniff) {
        return PlaylistFormat::None;
    }
    if (StartsAfterSpace(body, "<asx")) {
        return PlaylistFormat::Asx;
    }
    if (StartsAfterSpace(body, "[reference]")) {
        return PlaylistFormat::Reference;
    }
    if (StartsAfterSpace(body, "[playlist]")) {
        return PlaylistFormat::Pls;
    }
    if (StartsAfterSpace(body, "#extm3u")) {
        return PlaylistFormat::M3u;
    }
    // For generic XML, the first 1024 bytes are lower-cased and searched for an ASX root or an
    // XSPF marker.
    if (StartsAfterSpace(body, "<?xml")) {
        const std::string head = ToUtf8(body.substr(0, 1024));
        std::string lower(head.size(), '\0');
        std::transform(head.begin(), head.end(), lower.begin(), Lower);
        if (lower.find("<asx") != std::string::npos) {
            return PlaylistFormat::Asx;
        }
        if (lower.find("xspf.org") != std::string::npos ||
            lower.find("<playlist") != std::string::npos) {
            return PlaylistFormat::Xspf;
        }
    }
    return PlaylistFormat::None;
}

// A case-sensitive search of the whole body for any tag that starts with "#EXT-X-".
bool IsHlsPlaylist(std::string_view body) {
    return body.find("#EXT-X-") != std::string_view::npos;
}

// Sends the body to the parser for the given format; None yields empty entries.
PlaylistEntries ParsePlaylist(PlaylistFormat format, std::string_view body,
                              const std::string& base) {
    switch (format) {
        case PlaylistFormat::M3u:
            return ParseM3u(body, base);
        case PlaylistFormat::Pls:
            return ParsePls(body, base);
        case PlaylistFormat::Reference:
            return ParseReference(body, base);
        case PlaylistFormat::Asx:
            return ParseAsx(body, base);
        case PlaylistFormat::Xspf:
            return ParseXspf(body, base);
        case PlaylistFormat::None:
            break;
    }
    return {};
}
