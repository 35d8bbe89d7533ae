// TAuFileIn and TAuTaggedFileIn: an input whose source is named by a file name or URL and is
// opened and closed on demand, optionally with tag objects.
//
// Threads: the UI thread names the source; the output's worker opens it (Init) and reads it and,
// at the end of its run, flushes and thereby closes it. The UI thread may also open it itself
// through Valid or the format getters while no run reads it.
// Locks: OpenCS (recursive) is held by OpenSource and CloseSource; NameCS guards the two names
// and is a leaf lock. Lock order: DataCS (AuInput.h), then OpenCS, then NameCS. A caller that
// needs DataCS or OpenCS while a run may hold them for an open interrupts the input first.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "audio/AuInput.h"
#include "audio/AuTags.h"

class TAuFileIn : public TAuStreamedInput {
public:
    using TAuStreamedInput::TAuStreamedInput;

    // The name as last set through SetFileName (UTF-8); empty after SetWideFileName.
    std::string FileName() const;
    // Setting either name closes the source, unless a run reads it: then it interrupts the input
    // (AuInput.h), the run ends, and its own end closes the source. Returns at once whatever the
    // stream does. SetFileName also stores the UTF-16 form.
    void SetFileName(const std::string& Value);
    std::u16string WideFileName() const;
    void SetWideFileName(const std::u16string& Value);

    // Whether the source carries playable audio. Opens the source to find out (on the calling
    // thread, for up to the open's time-out), and leaves it open when it does; every failure of
    // the open reads as false. With no name and no stream, or while a run reads the input, it
    // answers the stored validity without opening anything.
    bool Valid();

    // Sets the play window's first (last) frame; false when the input is not seekable or the
    // frame lies beyond the end.
    bool SetStartTime(std::uint32_t Minutes, std::uint32_t Seconds);
    bool SetEndTime(std::uint32_t Minutes, std::uint32_t Seconds);

    void Reset() override;                   // also marks the source closed
    void _Jump(std::int32_t Offs) override;  // Offs: thousandths of the whole length
    void SetStream(std::istream* Value) override;

protected:
    // Format getters open a closed source first (a network open blocks for its time-out), unless
    // a run reads the input: then they answer what its open found.
    std::uint32_t GetBitsPerSample() override;
    std::uint32_t GetChannels() override;
    std::uint32_t GetSampleRate() override;
    std::uint32_t GetTotalTime() override;
    std::int64_t GetTotalSamples() override;

    void InitSource() override;
    void FlushSource() override;

    // The frame at Minutes:Seconds; none when the source is not seekable or it lies past the end.
    std::optional<std::int64_t> FrameAt(std::uint32_t Minutes, std::uint32_t Seconds);

    // OpenSource does nothing when the source is open; otherwise it opens it and sets FValid,
    // the format fields, Size and Seekable, or fails with EAuException. CloseSource does nothing
    // when the source is closed. Both take OpenCS.
    // An open the caller asks for while no run reads the input (Valid, the format getters): a
    // new use, so a past interrupt no longer counts.
    void OpenForCaller();
    // Renaming: see SetFileName.
    void InterruptAndClose();
    virtual void OpenSource() = 0;
    virtual void CloseSource() = 0;

    std::recursive_mutex OpenCS;
    mutable std::mutex NameCS;
    std::string FFileName;
    std::u16string FWideFileName;
    std::atomic<std::int32_t> FOpened{0};  // 0 closed, > 0 open
    std::atomic<bool> FValid{false};       // the open source carries playable audio
    std::atomic<std::uint32_t> FBPS{0};    // bits per sample
    std::atomic<std::uint32_t> FSR{0};     // sample rate, Hz
    std::atomic<std::uint32_t> FChan{0};   // channels
    std::atomic<std::uint32_t> FTime{0};   // length in seconds
};

class TAuTaggedFileIn : public TAuFileIn {
public:
    using TAuFileIn::TAuFileIn;

    TCommonTags& CommonTags() noexcept { return FCommonTags; }

protected:
    TId3v1Tags FId3v1Tags;
    TId3v2Tags FId3v2Tags;
    TAPEv2Tags FAPEv2Tags;
    TCommonTags FCommonTags;
};
