// Threads and lock order: see WMAsyncReader.h (CriticalSection is a leaf lock).
#include "audio/WMReaderCallback.h"

#include <chrono>

using namespace wmf;

HRESULT TWMReaderCallback::OnStatus(WMT_STATUS Status, HRESULT hr, WMT_ATTR_DATATYPE /*dwType*/,
                                    const std::uint8_t* /*pValue*/, void* /*pvContext*/) {
    // The results are stored before the status, and the status before the wake-up, so a waiter
    // that sees the status sees why.
    if (Status == WMT_OPENED) {
        FReader->OpenResult = hr;
    } else if (Status == WMT_EOF || Status == WMT_CLOSED) {
        FReader->EndResult = hr;
    }
    // A failed report reads as closed.
    FReader->status = hr != S_OK ? WMT_CLOSED : Status;
    // The end wakes a waiting reader too: otherwise a read that waits when the stream ends would
    // sit out the whole data time-out and report it as a silence.
    if (Status == WMT_OPENED || Status == WMT_EOF || Status == WMT_CLOSED || hr != S_OK) {
        FReader->Event.SetEvent();
    }
    return S_OK;
}

HRESULT TWMReaderCallback::OnSample(std::uint32_t dwOutputNum, std::uint64_t /*cnsSampleTime*/,
                                    std::uint64_t /*cnsSampleDuration*/, std::uint32_t /*dwFlags*/,
                                    INSSBuffer* pSample, void* /*pvContext*/) {
    if (dwOutputNum != FReader->output || pSample == nullptr) {
        return S_OK;
    }
    std::uint8_t* Bytes = nullptr;
    std::uint32_t Length = 0;
    if (FAILED(pSample->GetBufferAndLength(&Bytes, &Length)) || Bytes == nullptr || Length == 0 ||
        Length > INT32_MAX) {
        return S_OK;
    }
    ReaderBlock Block;
    Block.data.assign(Bytes, Bytes + Length);
    Block.size = static_cast<std::int32_t>(Length);
    {
        const std::lock_guard Lock(FReader->CriticalSection);
        FReader->BlockList.push_back(std::move(Block));
    }
    FReader->LastData = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    FReader->Event.SetEvent();
    return S_OK;
}
