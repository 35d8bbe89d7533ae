// A radio server's answer head on any bytes, fed whole and in pieces of a size the input's first
// byte picks: both readings agree on the state, the head and where the body starts, and nothing
// kept exceeds the limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/net/HttpResponseHead.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t piece = data[0] % 16 + 1;
    const std::string_view answer(reinterpret_cast<const char*>(data) + 1, size - 1);

    THttpResponseHeadReader whole;
    const std::size_t wholeUsed = whole.Feed(answer);
    THttpResponseHeadReader split;
    std::size_t splitUsed = 0;
    for (std::size_t at = 0;
         at < answer.size() && split.State() == THttpResponseHeadReader::TState::More;
         at += piece) {
        const std::string_view chunk = answer.substr(at, piece);
        const std::size_t used = split.Feed(chunk);
        Check(used <= chunk.size());
        splitUsed += used;
    }

    Check(wholeUsed <= answer.size());
    Check(whole.State() == split.State());
    Check(whole.Error() == split.Error());
    if (whole.State() != THttpResponseHeadReader::TState::Done) {
        return 0;
    }
    Check(wholeUsed == splitUsed);
    const THttpResponseHead& head = whole.Head();
    Check(head.status == split.Head().status && head.reason == split.Head().reason &&
          head.fields == split.Head().fields);
    Check(head.status >= 100 && head.status <= 999);
    Check(head.fields.size() <= static_cast<std::size_t>(THttpResponseHeadReader::kMaxLines));
    for (const auto& [name, value] : head.fields) {
        Check(!name.empty() && name.size() < THttpResponseHeadReader::kMaxLineKept);
        Check(value.size() <= THttpResponseHeadReader::kMaxLineKept);
    }
    Check(head.MetaInt() >= 0);
    Check(head.ContentLength().value_or(0) >= 0);
    return 0;
}
