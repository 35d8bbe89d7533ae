// The streamed reader: the interfaces through which the streamed input opens a stream, learns its
// outputs and header attributes, and receives decoded PCM, after the Windows Media Format
// runtime's asynchronous reader (over FFmpeg here), and the function that creates one.
//
// Threads: the reader answers on threads of its own. OnStatus(WMT_OPENED) comes from its opening
// thread; OnStatus(WMT_STARTED, buffering, WMT_EOF, WMT_CLOSED) and OnSample from its delivery
// thread. No callback runs after Close (or Stop) has returned, and none may call Stop or Close.
// Close and Stop return at once, also while the reader waits for a server that does not answer:
// a thread of the reader still inside a network call then ends on its own shortly after
// (ReaderThreadsRunning counts those).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/wmf/WMTypes.h"

namespace wmf {

// One delivered sample; the bytes stay valid during the OnSample call only.
class INSSBuffer {
public:
    virtual ~INSSBuffer() = default;
    virtual HRESULT GetBufferAndLength(std::uint8_t** ppdwBuffer, std::uint32_t* pdwLength) = 0;
};

class IWMStatusCallback {
public:
    virtual ~IWMStatusCallback() = default;
    // pValue is the status's value of type dwType (nothing for the statuses the reader sends).
    virtual HRESULT OnStatus(WMT_STATUS Status, HRESULT hr, WMT_ATTR_DATATYPE dwType,
                             const std::uint8_t* pValue, void* pvContext) = 0;
};

class IWMReaderCallback : public IWMStatusCallback {
public:
    // cnsSampleTime and cnsSampleDuration in 100-nanosecond units, continuous per output.
    virtual HRESULT OnSample(std::uint32_t dwOutputNum, std::uint64_t cnsSampleTime,
                             std::uint64_t cnsSampleDuration, std::uint32_t dwFlags,
                             INSSBuffer* pSample, void* pvContext) = 0;
};

class IWMOutputMediaProps {
public:
    virtual ~IWMOutputMediaProps() = default;
    // With pType null: *pcbType := the bytes needed. Otherwise fills pType (a buffer of *pcbType
    // bytes, aligned for WM_MEDIA_TYPE) with the record and its format.
    virtual HRESULT GetMediaType(WM_MEDIA_TYPE* pType, std::uint32_t* pcbType) = 0;
};

class IWMReaderNetworkConfig {
public:
    virtual ~IWMReaderNetworkConfig() = default;
    // Protocol switches; all protocols are enabled until switched off. HTTP covers http, https,
    // icy and mmsh; TCP covers mmst; UDP covers udp and rtp.
    virtual HRESULT SetEnableTCP(bool fEnableTCP) = 0;
    virtual HRESULT SetEnableHTTP(bool fEnableHTTP) = 0;
    virtual HRESULT SetEnableUDP(bool fEnableUDP) = 0;
    // 100-nanosecond units; E_INVALIDARG outside 0 .. 60 s (0 starts delivering at once).
    virtual HRESULT SetBufferingTime(std::uint64_t cnsBufferingTime) = 0;
    virtual HRESULT GetBufferingTime(std::uint64_t* pcnsBufferingTime) = 0;
    // Ours: the time the open has to show audio, which a playlist's entries share; each entry
    // but the last that has not opened within its share of what is left (at least 2 s) is given
    // up like a refused one. 0 (the default): an entry waits as long as the network does.
    virtual HRESULT SetOpenTimeout(std::uint32_t dwMilliseconds) = 0;
    // The proxy for a protocol ("http"); an empty host removes it.
    virtual HRESULT SetProxyHostName(const std::u16string& pszProtocol,
                                     const std::u16string& pszHostName) = 0;
    virtual HRESULT SetProxyPort(const std::u16string& pszProtocol, std::uint32_t dwPort) = 0;
    // Addresses that playback logs go to; E_INVALIDARG unless an absolute http(s) address.
    virtual HRESULT AddLoggingUrl(const std::u16string& pszUrl) = 0;
    virtual HRESULT ResetLoggingUrlList() = 0;
};

class IWMHeaderInfo {
public:
    virtual ~IWMHeaderInfo() = default;
    // Attributes of the whole file (stream number 0): "Duration" (QWORD, 100 ns; 0 for a live
    // stream), "Bitrate" (DWORD, bit/s), "Seekable", "Broadcast" (BOOL), and the texts "Author",
    // "Title", "WM/AlbumTitle", "WM/Genre", "WM/Track", "WM/Year", "Copyright" (STRING: UTF-16
    // code units with a terminating null; *pcbLength counts bytes). With pValue null, *pcbLength
    // := the bytes needed. ASF_E_NOTFOUND for an attribute the stream does not carry.
    virtual HRESULT GetAttributeByName(std::uint16_t* pwStreamNum, const std::u16string& pszName,
                                       WMT_ATTR_DATATYPE* pType, std::uint8_t* pValue,
                                       std::uint16_t* pcbLength) = 0;
};

class IWMReader {
public:
    virtual ~IWMReader() = default;
    // Starts opening and returns at once; the outcome comes through OnStatus(WMT_OPENED, hr).
    virtual HRESULT Open(const std::u16string& pwszURL,
                         std::shared_ptr<IWMReaderCallback> pCallback, void* pvContext) = 0;
    // Stops every thread of the reader and drops the callback; nothing is called afterwards.
    virtual HRESULT Close() = 0;
    virtual HRESULT GetOutputCount(std::uint32_t* pcOutputs) = 0;
    virtual HRESULT GetOutputProps(std::uint32_t dwOutputNum,
                                   std::unique_ptr<IWMOutputMediaProps>* ppOutput) = 0;
    // Delivery begins once BufferingTime of data is queued, paced in real time by the samples'
    // times divided by fRate. On a started reader, Start changes the rate and goes on from the
    // current position (only cnsStart 0 or WM_START_CURRENTPOSITION are accepted).
    virtual HRESULT Start(std::uint64_t cnsStart, std::uint64_t cnsDuration, float fRate,
                          void* pvContext) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Resume() = 0;
    // How much of BufferingTime is queued, 0..100: while the reader gathers it before delivering
    // (after Start, and again after it ran dry); 100 while it delivers; 0 before Start.
    // *pcnsBuffering (may be null) := the buffering time still missing, 100 ns. Any thread.
    virtual HRESULT GetBufferProgress(std::uint32_t* pdwPercent, std::uint64_t* pcnsBuffering) = 0;

    // The reader's other faces, in place of interface queries; owned by the reader.
    virtual IWMReaderNetworkConfig* NetworkConfig() = 0;
    virtual IWMHeaderInfo* HeaderInfo() = 0;
};

// Creates a reader. pUnkCert must be null; dwRights must include WMT_RIGHT_PLAYBACK.
HRESULT WMCreateReader(void* pUnkCert, std::uint32_t dwRights,
                       std::unique_ptr<IWMReader>* ppReader);

// Threads of closed readers that are still inside a network call (see the note at the top); they
// end on their own, each within FFmpeg's polling time of the Close.
int ReaderThreadsRunning();

// Playlist resolution lives outside the engine; the program installs a resolver that turns an
// address into the stream addresses to try in order (the address itself when it is no playlist).
// It runs on the reader's opening thread; Cancel becomes true when the reader is closed. Without a
// resolver every address is opened as it is.
using TPlaylistResolver = std::function<std::vector<std::string>(const std::string& Url,
                                                                 const std::atomic<bool>* Cancel)>;
void SetPlaylistResolver(TPlaylistResolver Resolver);

}  // namespace wmf
