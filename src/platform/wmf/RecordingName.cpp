#include "platform/wmf/RecordingName.h"

namespace wmf {

namespace {

bool Refused(unsigned char c) {
    switch (c) {
        case '/':
        case '\\':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|':
            return true;
        default:
            return c < 0x20 || c == 0x7F;
    }
}

// The length of the UTF-8 sequence that starts with lead, 0 when lead cannot start one.
std::size_t SequenceLength(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

bool IsSpace(char c) {
    return c == ' ';
}

}  // namespace

std::string SafeFileName(std::string_view utf8, std::string_view fallback, std::size_t maxBytes) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        std::size_t length = SequenceLength(c);
        bool valid = length != 0 && i + length <= utf8.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            valid = (static_cast<unsigned char>(utf8[i + k]) & 0xC0) == 0x80;
        }
        if (!valid) {
            out += '_';  // a broken byte never reaches the file system
            ++i;
            continue;
        }
        if (length == 1) {
            // Separators and the like become a visible mark; control characters a space.
            if (Refused(c)) {
                out += c < 0x20 || c == 0x7F ? ' ' : '_';
            } else {
                out += static_cast<char>(c);
            }
        } else {
            out.append(utf8.substr(i, length));
        }
        i += length;
    }

    // Runs of spaces collapse; none leads or trails; no dot leads.
    std::string squeezed;
    for (const char c : out) {
        if (IsSpace(c) && (squeezed.empty() || IsSpace(squeezed.back()))) {
            continue;
        }
        squeezed += c;
    }
    std::size_t first = 0;
    while (first < squeezed.size() && (squeezed[first] == '.' || IsSpace(squeezed[first]))) {
        ++first;
    }
    squeezed.erase(0, first);

    if (squeezed.size() > maxBytes) {
        std::size_t cut = maxBytes;
        while (cut > 0 && (static_cast<unsigned char>(squeezed[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        squeezed.resize(cut);
    }
    // A trailing dot or space is dropped by some file systems and confuses the extension.
    while (!squeezed.empty() && (squeezed.back() == '.' || IsSpace(squeezed.back()))) {
        squeezed.pop_back();
    }
    return squeezed.empty() ? std::string(fallback) : squeezed;
}

}  // namespace wmf
