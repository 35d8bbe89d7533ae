/*
 * Parses the head of an HTTP/1.x or ICY answer as bytes arrive. Feed cuts the bytes into lines,
 * keeping only the start of long lines and capping the head's total size, and hands each finished
 * line to EndLine. The first line must be a status line; later lines become fields until a blank
 * line sets the state to Done. Every error goes through Fail, after which Feed consumes nothing
 * more. The head's accessors find fields by name without case and accept a number only when the
 * whole trimmed value is one.
 */
#include "platform/net/HttpResponseHead.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // ASCII-only folding: adding 32 turns A to Z into a to z; other bytes must match
               // exactly.
               return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
           });
}

std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// A header name is a token: visible ASCII without separators.
bool IsToken(std::string_view name) {
    // "Content-Type" passes; "Bad Name" fails on the space, "a/b" on the slash, and an empty name
    // always fails.
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return c > 32 && c < 127 && std::strchr("()<>@,;:\\\"/[]?={}", c) == nullptr;
    });
}

template <typename T>
std::optional<T> Number(std::string_view text) {
    // Only a value that is wholly a number once spaces and tabs are removed is accepted: " 42 "
    // gives 42, while "42abc" and "" give none.
    text = Trim(text);
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The start of "HTTP/1.x ..." or "ICY ...".
bool MayBeStatusLine(std::string_view start) {
    // Compares only as many characters as both have, so a partial line that may still become a
    // status line passes: "HT" passes, "HTTP/2" fails at its sixth character.
    const auto prefix = [start](std::string_view of) {
        return of.substr(0, std::min(of.size(), start.size())) ==
               start.substr(0, std::min(of.size(), start.size()));
    };
    return prefix("HTTP/1.") || prefix("ICY ");
}

}  // namespace

const std::string* THttpResponseHead::Field(std::string_view name) const {
    for (const auto& [fieldName, value] : fields) {
        if (SameText(fieldName, name)) {
            return &value;
        }
    }
    return nullptr;
}

std::optional<std::int64_t> THttpResponseHead::ContentLength() const {
    const std::string* value = Field("Content-Length");
    if (value == nullptr) {
        return std::nullopt;
    }
    const auto length = Number<std::int64_t>(*value);
    return length && *length >= 0 ? length : std::nullopt;
}

int THttpResponseHead::MetaInt() const {
    const std::string* value = Field("icy-metaint");
    const auto interval = value != nullptr ? Number<int>(*value) : std::nullopt;
    return interval && *interval > 0 ? *interval : 0;
}

std::size_t THttpResponseHeadReader::Feed(std::string_view bytes) {
    std::size_t used = 0;
    // Stops at Done or Failed, so the bytes after the blank line stay unused and the caller treats
    // them as body.
    while (state_ == TState::More && used < bytes.size()) {
        const std::string_view rest = bytes.substr(used);
        const std::size_t newline = rest.find('\n');
        const std::size_t take = newline == std::string_view::npos ? rest.size() : newline + 1;
        if (headBytes_ + take > kMaxHeadBytes) {
            // Only the bytes that fit under the cap are reported as used.
            used += kMaxHeadBytes - headBytes_;
            Fail("the answer's header is larger than " + std::to_string(kMaxHeadBytes >> 20) +
                 " MB");
            break;
        }
        headBytes_ += take;
        used += take;
        const std::string_view piece =
            rest.substr(0, newline == std::string_view::npos ? take : newline);
        // A line keeps its first kMaxLineKept bytes; later pieces append nothing but still count
        // towards headBytes_.
        line_.append(piece.substr(0, kMaxLineKept - std::min(kMaxLineKept, line_.size())));
        // Checked on every piece until a status line is read, so a server that never sends LF is
        // refused at once.
        if (head_.status == 0 && !MayBeStatusLine(line_)) {
            Fail("the server's answer is not HTTP");  // without waiting for a line end
        } else if (newline != std::string_view::npos) {
            EndLine();
        }
    }
    return used;
}

void THttpResponseHeadReader::EndLine() {
    // A moved-from string has an unspecified value; clear makes line_ empty for the next line.
    std::string line = std::move(line_);
    line_.clear();
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    if (head_.status == 0) {
        // "HTTP/1.1 200 OK" or "ICY 200 OK"; the text after the code may be missing.
        const std::string_view text = line;
        const std::size_t space = text.find(' ');
        const std::string_view protocol = text.substr(0, space);
        const bool known =
            protocol == "ICY" || (protocol.size() == 8 && protocol.starts_with("HTTP/1."));
        const std::string_view rest = space == std::string_view::npos ? "" : text.substr(space + 1);
        const std::string_view code = rest.substr(0, 3);
        const auto status = Number<int>(code);
        // "HTTP/1.1 200 OK" passes with reason "OK", "ICY 200" with an empty reason; "HTTP/1.1
        // 2000" fails because the fourth character after the space is not a space, and "HTTP/1.10
        // 200" fails on the protocol's length.
        if (!known || code.size() != 3 || !status || *status < 100 ||
            (rest.size() > 3 && rest[3] != ' ')) {
            Fail("the server's answer is not HTTP");
            return;
        }
        head_.status = *status;
        head_.reason = std::string(Trim(rest.substr(3)));
        return;
    }
    if (line.empty()) {
        state_ = TState::Done;
        return;
    }
    // The status line is not counted, so up to kMaxLines header lines are accepted.
    if (++lines_ > kMaxLines) {
        Fail("the answer has more than " + std::to_string(kMaxLines) + " header lines");
        return;
    }
    if (line.front() == ' ' || line.front() == '\t') {
        // A folded line continues the previous value.
        if (!head_.fields.empty()) {
            std::string& value = head_.fields.back().second;
            value += ' ';
            value += Trim(line);
            value.resize(std::min(value.size(), kMaxLineKept));
        }
        return;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos || !IsToken(std::string_view(line).substr(0, colon))) {
        return;  // not a header line: ignored, as browsers do
    }
    // The name keeps its case as sent; Field's lookup ignores case.
    head_.fields.emplace_back(line.substr(0, colon),
                              std::string(Trim(std::string_view(line).substr(colon + 1))));
}

void THttpResponseHeadReader::Fail(std::string error) {
    state_ = TState::Failed;
    error_ = std::move(error);
}
