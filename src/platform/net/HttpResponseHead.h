// The head of a radio server's answer (status line and header lines of HTTP/1.x or SHOUTcast's
// "ICY 200 OK"), read as its bytes arrive, with limits a hostile server cannot get past: a line
// longer than kMaxLineKept keeps its start and the rest is read and dropped, and the number of
// lines and the bytes of the whole head are capped. Plain C++, no I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct THttpResponseHead {
    int status = 0;
    std::string reason;  // the status line's text after the code
    // Name and value of each header line in the order sent, the value without the blanks around
    // it; a value whose line was too long holds its start only.
    std::vector<std::pair<std::string, std::string>> fields;

    // The first field of that name, compared without case; null when there is none.
    const std::string* Field(std::string_view name) const;
    // Content-Length when it is a plain number.
    std::optional<std::int64_t> ContentLength() const;
    // icy-metaint when it is a positive number, otherwise 0.
    int MetaInt() const;
};

class THttpResponseHeadReader {
public:
    static constexpr std::size_t kMaxLineKept = 8 * 1024;
    static constexpr int kMaxLines = 100;
    // Above a 10 MB header line, which stations have been seen to send and still play after.
    static constexpr std::size_t kMaxHeadBytes = 16 * 1024 * 1024;

    enum class TState { More, Done, Failed };

    // Takes the next bytes of the answer and returns how many belong to the head: once the state
    // is Done, the bytes after them are the start of the body.
    std::size_t Feed(std::string_view bytes);

    TState State() const { return state_; }
    const THttpResponseHead& Head() const { return head_; }
    const std::string& Error() const { return error_; }

private:
    void EndLine();
    void Fail(std::string error);

    TState state_ = TState::More;
    THttpResponseHead head_;
    std::string error_;
    std::string line_;  // the current line's kept bytes
    std::size_t headBytes_ = 0;
    int lines_ = 0;
};
