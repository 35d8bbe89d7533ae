// TWMReaderCallback: receives the reader's status reports and samples on the reader's threads
// and hands them to the streamed input's record.
#pragma once

#include "audio/WMAsyncReader.h"
#include "platform/wmf/WMReader.h"

class TWMReaderCallback final : public wmf::IWMReaderCallback {
public:
    explicit TWMReaderCallback(wma_async_reader* Reader) : FReader(Reader) {}

    wmf::HRESULT OnStatus(wmf::WMT_STATUS Status, wmf::HRESULT hr, wmf::WMT_ATTR_DATATYPE dwType,
                          const std::uint8_t* pValue, void* pvContext) override;
    wmf::HRESULT OnSample(std::uint32_t dwOutputNum, std::uint64_t cnsSampleTime,
                          std::uint64_t cnsSampleDuration, std::uint32_t dwFlags,
                          wmf::INSSBuffer* pSample, void* pvContext) override;

private:
    wma_async_reader* FReader;  // the owning input's record; outlives every call (none after Close)
};
