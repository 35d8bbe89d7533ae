// The streamed reader over FFmpeg: one opening-and-demuxing thread that fills a queue of decoded
// PCM, one delivery thread that hands the queue to the callback in real time once BufferingTime
// of it is queued.
//
// Threads: the owner calls the IWMReader methods from any one thread at a time (never from a
// callback). The demux thread opens, reports WMT_OPENED and then reads and decodes; the delivery
// thread calls OnStatus and OnSample, a batch of due samples per wake-up. Both threads work on a
// shared state (TShared) of their own; Close joins the delivery thread, and joins the demux thread
// too unless it is still inside a network call: then it leaves it behind, holding the shared state,
// to notice the abort flag through FFmpeg's interrupt callback (within FFmpeg's polling time, 100
// ms) and end. So Close and Stop return at once whatever the server does, and no callback runs
// after they have returned. Locks: TShared::Lock guards the state, the queue and the settings;
// HeaderLock guards the header texts; CallbackLock is held while a callback runs, so that Close,
// which takes it after raising the abort flag, knows that none is running any more. Order:
// CallbackLock, then the callback's own locks; Lock and HeaderLock are leaves, never held together,
// across a callback or while CallbackLock is taken.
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
    HRESULT GetBufferProgress(std::uint32_t* pdwPercent, std::uint64_t* pcnsBuffering) override;
    IWMReaderNetworkConfig* NetworkConfig() override { return this; }
    IWMHeaderInfo* HeaderInfo() override { return this; }

    HRESULT SetEnableTCP(bool fEnableTCP) override;
    HRESULT SetEnableHTTP(bool fEnableHTTP) override;
    HRESULT SetEnableUDP(bool fEnableUDP) override;
    HRESULT SetBufferingTime(std::uint64_t cnsBufferingTime) override;
    HRESULT GetBufferingTime(std::uint64_t* pcnsBufferingTime) override;
    HRESULT SetOpenTimeout(std::uint32_t dwMilliseconds) override;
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

    // Everything the reader's threads touch. The reader and each of its threads hold a reference.
    struct TShared {
        // Stop or Close: every thread, wait and network call gives up (FFmpeg's interrupt
        // callback reads it), and no callback is made any more.
        std::atomic<bool> Abort{false};

        // Whole-file attributes, set when the open succeeds; the title is refreshed by ICY
        // packets.
        mutable std::mutex HeaderLock;
        THeaderTexts Header;  // guarded by HeaderLock

        std::mutex Lock;
        // Two conditions, so that each side wakes only the other when that one waits for it:
        // the delivery thread waits on Changed (a control call, or the data it buffers for),
        // the demux thread on Room (a control call, or a queue drained well below its limit).
        // A control call notifies both.
        std::condition_variable Changed;
        std::condition_variable Room;
        // Guarded by Lock:
        bool DeliveryWantsData = false;  // the delivery thread waits until BufferingTime is in
        bool DemuxWantsRoom = false;     // the demux thread waits for the queue to drain
        TPhase Phase = TPhase::Idle;
        bool Paused = false;
        bool Rebase = true;     // the next delivery restarts the real-time clock
        bool Buffering = true;  // the delivery thread gathers BufferingTime before it delivers
        float Rate = 1.0F;
        std::deque<TQueuedSample> Queue;
        std::uint64_t QueuedTime = 0;  // 100 ns of audio in Queue
        bool DemuxDone = false;
        bool DemuxEnded = false;     // the demux thread has returned
        HRESULT DemuxResult = S_OK;  // S_OK: the stream ended; a failure: it broke off
        std::vector<TOutputFormat> Outputs;
        bool EnableHTTP = true, EnableTCP = true, EnableUDP = true;
        std::uint64_t BufferingTime = 50'000'000;
        std::uint32_t OpenTimeout = 0;  // ms
        std::map<std::string, std::pair<std::string, std::uint32_t>>
            Proxies;  // protocol → host, port
        std::vector<std::string> LoggingUrls;

        std::mutex CallbackLock;
        // Set by Open, dropped by Close; guarded by CallbackLock.
        std::shared_ptr<IWMReaderCallback> Callback;
        void* Context = nullptr;
    };

    static void DemuxBody(std::shared_ptr<TShared> Shared, std::string Url,
                          TNetworkSettings Settings);
    static void DeliveryBody(std::shared_ptr<TShared> Shared);
    static void Status(TShared& Shared, WMT_STATUS Status, HRESULT hr);
    static void WakeAll(TShared& Shared);
    void Halt();
    bool OnOwnThread() const;

    const std::shared_ptr<TShared> FShared = std::make_shared<TShared>();
    std::thread FDemuxThread;
    std::thread FDeliveryThread;
};

}  // namespace wmf
