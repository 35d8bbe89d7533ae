// The streamed reader over FFmpeg: one opening-and-demuxing thread that fills a queue of decoded
// PCM, one delivery thread that hands the queue to the callback in real time once BufferingTime
// of it is queued.
//
// Threads: the owner calls the IWMReader methods from any one thread at a time (never from a
// callback). The demux thread opens, reports WMT_OPENED and then reads and decodes; the delivery
// thread calls OnStatus and OnSample. Locks: FLock guards the state, the queue and the settings;
// FHeaderLock guards the header texts (a leaf lock, never held with FLock). No callback is called
// with a lock held. Order: FLock, then nothing.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/wmf/StreamDecoder.h"
#include "platform/wmf/WMReader.h"

namespace wmf {

class TFFmpegReader final : public IWMReader, public IWMReaderNetworkConfig, public IWMHeaderInfo {
public:
    TFFmpegReader() = default;
    ~TFFmpegReader() override;

    HRESULT Open(const std::u16string& pwszURL, std::shared_ptr<IWMReaderCallback> pCallback,
                 void* pvContext) override;
    HRESULT Close() override;
    HRESULT GetOutputCount(std::uint32_t* pcOutputs) override;
    HRESULT GetOutputProps(std::uint32_t dwOutputNum,
                           std::unique_ptr<IWMOutputMediaProps>* ppOutput) override;
    HRESULT Start(std::uint64_t cnsStart, std::uint64_t cnsDuration, float fRate,
                  void* pvContext) override;
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Resume() override;
    IWMReaderNetworkConfig* NetworkConfig() override { return this; }
    IWMHeaderInfo* HeaderInfo() override { return this; }

    HRESULT SetEnableTCP(bool fEnableTCP) override;
    HRESULT SetEnableHTTP(bool fEnableHTTP) override;
    HRESULT SetEnableUDP(bool fEnableUDP) override;
    HRESULT SetBufferingTime(std::uint64_t cnsBufferingTime) override;
    HRESULT GetBufferingTime(std::uint64_t* pcnsBufferingTime) override;
    HRESULT SetProxyHostName(const std::u16string& pszProtocol,
                             const std::u16string& pszHostName) override;
    HRESULT SetProxyPort(const std::u16string& pszProtocol, std::uint32_t dwPort) override;
    HRESULT AddLoggingUrl(const std::u16string& pszUrl) override;
    HRESULT ResetLoggingUrlList() override;

    HRESULT GetAttributeByName(std::uint16_t* pwStreamNum, const std::u16string& pszName,
                               WMT_ATTR_DATATYPE* pType, std::uint8_t* pValue,
                               std::uint16_t* pcbLength) override;

private:
    enum class TPhase { Idle, Opening, Opened, Started, Stopped, Closed };

    struct TQueuedSample {
        std::uint32_t Output = 0;
        std::uint64_t Time = 0;      // 100 ns
        std::uint64_t Duration = 0;  // 100 ns
        std::vector<std::uint8_t> Data;
    };

    void DemuxBody(std::string Url, TNetworkSettings Settings);
    void DeliveryBody();
    void Status(WMT_STATUS Status, HRESULT hr);
    void Halt();
    bool OnOwnThread() const;

    // Whole-file attributes, set when the open succeeds; the title is refreshed by ICY packets.
    mutable std::mutex FHeaderLock;
    THeaderTexts FHeader;  // guarded by FHeaderLock

    std::mutex FLock;
    std::condition_variable FChanged;
    // Guarded by FLock:
    TPhase FPhase = TPhase::Idle;
    bool FPaused = false;
    bool FRebase = true;  // the next delivery restarts the real-time clock
    float FRate = 1.0F;
    std::deque<TQueuedSample> FQueue;
    std::uint64_t FQueuedTime = 0;  // 100 ns of audio in FQueue
    bool FDemuxDone = false;
    HRESULT FDemuxResult = S_OK;  // S_OK: the stream ended; a failure: it broke off
    std::vector<TOutputFormat> FOutputs;
    bool FEnableHTTP = true, FEnableTCP = true, FEnableUDP = true;
    std::uint64_t FBufferingTime = 50'000'000;
    std::map<std::string, std::pair<std::string, std::uint32_t>> FProxies;  // protocol → host, port
    std::vector<std::string> FLoggingUrls;
    // The callback is set by Open and dropped by Close once the threads have ended.
    std::shared_ptr<IWMReaderCallback> FCallback;
    void* FContext = nullptr;

    std::atomic<bool> FAbort{false};  // Stop or Close: every thread and network call gives up
    std::thread FDemuxThread;
    std::thread FDeliveryThread;
};

}  // namespace wmf
