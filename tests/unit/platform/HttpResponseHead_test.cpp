// The reading of a radio server's answer head: status lines, header lines, and the limits that a
// hostile server meets. Every case is read whole and again one byte at a time.
#include "platform/net/HttpResponseHead.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using State = THttpResponseHeadReader::TState;
using Fields = std::vector<std::pair<std::string, std::string>>;

// Status, reason, fields and body are checked only when state is Done.
struct HeadCase {
    const char* name;
    std::string answer;  // head and the start of the body
    State state;
    int status = 0;
    std::string reason = {};
    Fields fields = {};
    std::string body = {};  // what follows the head
};

struct Read {
    THttpResponseHeadReader reader;
    std::size_t used = 0;
};

// A single Feed call; its return value is the count of bytes taken as head, and the rest is body.
Read ReadAll(const std::string& answer) {
    Read read;
    read.used = read.reader.Feed(answer);
    return read;
}

// Feeding stops once the state leaves More. Bytes after the head therefore never reach the reader,
// and used ends where the head ends.
Read ReadBytewise(const std::string& answer) {
    Read read;
    for (std::size_t i = 0; i < answer.size() && read.reader.State() == State::More; ++i) {
        read.used += read.reader.Feed(std::string_view(answer).substr(i, 1));
    }
    return read;
}

class HttpResponseHeadTest : public ::testing::TestWithParam<HeadCase> {};

TEST_P(HttpResponseHeadTest, ReadsTheHeadAndLeavesTheBody) {
    const HeadCase& c = GetParam();
    // The whole read and the byte-at-a-time read must give the same result.
    for (const Read& read : {ReadAll(c.answer), ReadBytewise(c.answer)}) {
        ASSERT_EQ(read.reader.State(), c.state) << read.reader.Error();
        if (c.state == State::Failed) {
            EXPECT_FALSE(read.reader.Error().empty());
        }
        if (c.state != State::Done) {
            continue;
        }
        const THttpResponseHead& head = read.reader.Head();
        EXPECT_EQ(head.status, c.status);
        EXPECT_EQ(head.reason, c.reason);
        EXPECT_EQ(head.fields, c.fields);
        // The unread rest must equal the expected body, so the reader took the head and not one
        // byte more.
        EXPECT_EQ(c.answer.substr(read.used), c.body);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, HttpResponseHeadTest,
    ::testing::Values(
        HeadCase{"Http10WithBody",
                 "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nicy-br:128\r\n\r\n\xFF\xFB\x90",
                 State::Done,
                 200,
                 "OK",
                 {{"Content-Type", "audio/mpeg"}, {"icy-br", "128"}},
                 "\xFF\xFB\x90"},
        HeadCase{"ShoutcastIcyLineEndsInLfOnly",
                 "ICY 200 OK\nicy-name: Radio \xC2\xE5\xF1\xED\xE0 \t\nicy-metaint: 8192\n\nAB",
                 State::Done,
                 200,
                 "OK",
                 {{"icy-name", "Radio \xC2\xE5\xF1\xED\xE0"}, {"icy-metaint", "8192"}},
                 "AB"},
        HeadCase{"StatusWithoutReasonAndFoldedLine",
                 "HTTP/1.1 302\r\nLocation: /a\r\nX-Long: one\r\n  two\r\n\r\n",
                 State::Done,
                 302,
                 "",
                 {{"Location", "/a"}, {"X-Long", "one two"}}},
        HeadCase{
            "LinesThatAreNoHeadersAreSkipped",
            "HTTP/1.1 404 Not Found\r\nno colon here\r\nBad Name: x\r\n: empty\r\nOk: 1\r\n\r\n",
            State::Done,
            404,
            "Not Found",
            {{"Ok", "1"}}},
        HeadCase{"HeadNotFinished", "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n", State::More},
        HeadCase{"NotHttpAtAllAndNoLineEnd", "\xFF\xFB\x90\x64 mp3 bytes", State::Failed},
        HeadCase{"HtmlInsteadOfAnAnswer", "<html><body>Radio</body></html>\r\n", State::Failed},
        HeadCase{"NoStatusCode", "HTTP/1.0 OK\r\n\r\n", State::Failed},
        HeadCase{"CodeTooLong", "HTTP/1.0 2000 OK\r\n\r\n", State::Failed},
        HeadCase{"OtherProtocol", "RTSP/1.0 200 OK\r\n\r\n", State::Failed},
        HeadCase{"TooManyLines",
                 [] {
                     std::string answer = "HTTP/1.0 200 OK\r\n";
                     // i runs from 0 to kMaxLines inclusive, so the answer has kMaxLines + 1
                     // header lines after the status line.
                     for (int i = 0; i <= THttpResponseHeadReader::kMaxLines; ++i) {
                         answer += "X-" + std::to_string(i) + ": y\r\n";
                     }
                     return answer + "\r\n";
                 }(),
                 State::Failed}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HttpResponseHeadLimits, AHugeHeaderLineKeepsItsStartAndTheAnswerGoesOn) {
    // 10 << 20 = 10485760 bytes, far beyond any line limit.
    const std::string name(10 << 20, 'N');
    const std::string answer = "ICY 200 OK\r\nicy-name: " + name +
                               "\r\nicy-metaint: 16000\r\ncontent-length: 42\r\n\r\nbody";
    // 4093 does not divide 65536, so chunk edges fall at different offsets within the long line.
    for (const std::size_t piece : {std::size_t{65536}, std::size_t{4093}}) {
        THttpResponseHeadReader reader;
        std::size_t used = 0;
        for (std::size_t at = 0; at < answer.size() && reader.State() == State::More; at += piece) {
            used += reader.Feed(std::string_view(answer).substr(at, piece));
        }
        ASSERT_EQ(reader.State(), State::Done) << reader.Error();
        const THttpResponseHead& head = reader.Head();
        // Field matches names regardless of case.
        ASSERT_NE(head.Field("ICY-NAME"), nullptr);
        // The kept value is kMaxLineKept minus the 10 characters of "icy-name: ", so the cap
        // counts the whole line, name included.
        EXPECT_EQ(head.Field("icy-name")->size(),
                  THttpResponseHeadReader::kMaxLineKept - std::string("icy-name: ").size());
        EXPECT_EQ(head.MetaInt(), 16000);
        EXPECT_EQ(head.ContentLength(), 42);
        // Even after the long line was cut, the head ends exactly where "body" begins.
        EXPECT_EQ(answer.substr(used), "body");
    }
}

TEST(HttpResponseHeadLimits, AHeadLargerThanTheCapFailsWithoutReadingOn) {
    // One header line alone already exceeds kMaxHeadBytes.
    const std::string answer =
        "HTTP/1.0 200 OK\r\nX: " + std::string(THttpResponseHeadReader::kMaxHeadBytes, 'x') +
        "\r\n\r\n";
    THttpResponseHeadReader reader;
    const std::size_t used = reader.Feed(answer);
    EXPECT_EQ(reader.State(), State::Failed);
    // Feed stops taking bytes at the cap instead of consuming the whole answer.
    EXPECT_LE(used, THttpResponseHeadReader::kMaxHeadBytes);
    EXPECT_EQ(reader.Feed("more"), 0u) << "a failed reader takes nothing more";
}

TEST(HttpResponseHeadFields, NumbersAreReadOnlyWhenTheyAreNumbers) {
    // MetaInt falls back to 0 and ContentLength to nullopt whenever the value is absent, negative,
    // has extra characters or overflows. 99999999999 is too large for an int.
    const struct {
        const char* head;
        int metaint;
        std::optional<std::int64_t> length;
    } cases[] = {
        {"icy-metaint: 8192\r\nContent-Length: 100\r\n", 8192, 100},
        {"Icy-MetaInt:  1 \r\ncontent-length: 0\r\n", 1, 0},
        {"icy-metaint: 0\r\n", 0, std::nullopt},
        {"icy-metaint: -5\r\nContent-Length: -1\r\n", 0, std::nullopt},
        {"icy-metaint: 8192x\r\nContent-Length: 1e3\r\n", 0, std::nullopt},
        {"icy-metaint: 99999999999\r\nContent-Length: 99999999999999999999\r\n", 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        THttpResponseHeadReader reader;
        reader.Feed(std::string("HTTP/1.0 200 OK\r\n") + c.head + "\r\n");
        ASSERT_EQ(reader.State(), State::Done);
        EXPECT_EQ(reader.Head().MetaInt(), c.metaint);
        EXPECT_EQ(reader.Head().ContentLength(), c.length);
    }
}

}  // namespace
