// Threads and lock order: see AuFileIn.h (DataCS, then OpenCS, then NameCS).
#include "audio/AuFileIn.h"

#include <algorithm>
#include <cmath>

#include "audio/AuException.h"
#include "platform/wmf/TextCodec.h"

std::string TAuFileIn::FileName() const {
    const std::lock_guard Lock(NameCS);
    return FFileName;
}

void TAuFileIn::InterruptAndClose() {
    // The interrupt comes first, so that DataCS is not held for long by a run that waits for
    // data or for its open. A run's reader holds a pointer into the source's memory between its
    // reads, so Busy is looked at under DataCS. Without a run the interrupt has done its part
    // once the source is closed: the next open (a run's or the caller's) is for the new name.
    Interrupt();
    const std::lock_guard Lock(DataCS);
    if (!Busy) {
        CloseSource();
        ClearInterrupt();
    }
}

void TAuFileIn::OpenForCaller() {
    if (!Busy) {
        ClearInterrupt();
    }
    OpenSource();
}

void TAuFileIn::SetFileName(const std::string& Value) {
    InterruptAndClose();
    const std::lock_guard Lock(NameCS);
    FFileName = Value;
    FWideFileName = wmf::Utf8ToUtf16(Value);
}

std::u16string TAuFileIn::WideFileName() const {
    const std::lock_guard Lock(NameCS);
    return FWideFileName;
}

void TAuFileIn::SetWideFileName(const std::u16string& Value) {
    InterruptAndClose();
    const std::lock_guard Lock(NameCS);
    FWideFileName = Value;
    FFileName.clear();
}

bool TAuFileIn::Valid() {
    if ((!FStreamAssigned && WideFileName().empty()) || Busy) {
        return FValid;
    }
    try {
        OpenForCaller();
    } catch (const std::exception&) {
        FValid = false;
    }
    if (FValid) {
        return true;
    }
    if (FOpened > 0) {
        try {
            CloseSource();
        } catch (const std::exception&) {
            // The source is of no use either way; Valid answers false.
        }
    }
    return false;
}

std::optional<std::int64_t> TAuFileIn::FrameAt(std::uint32_t Minutes, std::uint32_t Seconds) {
    if (!FSeekable) {
        return std::nullopt;
    }
    const std::int64_t Frame = (static_cast<std::int64_t>(Minutes) * 60 + Seconds) *
                               static_cast<std::int64_t>(SampleRate());
    if (Frame > TotalSamples()) {
        return std::nullopt;
    }
    return Frame;
}

bool TAuFileIn::SetStartTime(std::uint32_t Minutes, std::uint32_t Seconds) {
    const std::optional<std::int64_t> Frame = FrameAt(Minutes, Seconds);
    if (Frame) {
        FStartSample = *Frame;
    }
    return Frame.has_value();
}

bool TAuFileIn::SetEndTime(std::uint32_t Minutes, std::uint32_t Seconds) {
    const std::optional<std::int64_t> Frame = FrameAt(Minutes, Seconds);
    if (Frame) {
        FEndSample = *Frame;
    }
    return Frame.has_value();
}

void TAuFileIn::Reset() {
    TAuStreamedInput::Reset();
    FOpened = 0;
}

void TAuFileIn::_Jump(std::int32_t Offs) {
    const std::int64_t CurrentSize = FSize;
    if (!FSeekable || CurrentSize <= 0) {
        return;
    }
    double Place =
        static_cast<double>(FPosition) / static_cast<double>(CurrentSize) + Offs / 1000.0;
    Place = std::clamp(Place, 0.0, 1.0);
    Seek(static_cast<std::int64_t>(std::nearbyint(Place * static_cast<double>(TotalSamples()))));
}

void TAuFileIn::SetStream(std::istream* Value) {
    InterruptAndClose();
    TAuStreamedInput::SetStream(Value);
}

std::uint32_t TAuFileIn::GetBitsPerSample() {
    if (!Busy) {
        OpenForCaller();
    }
    return FBPS;
}

std::uint32_t TAuFileIn::GetChannels() {
    if (!Busy) {
        OpenForCaller();
    }
    return FChan;
}

std::uint32_t TAuFileIn::GetSampleRate() {
    if (!Busy) {
        OpenForCaller();
    }
    return FSR;
}

std::uint32_t TAuFileIn::GetTotalTime() {
    const std::uint32_t Rate = SampleRate();
    const std::uint32_t Chan = Channels();
    const std::uint32_t BytesPerSample = BitsPerSample() / 8;
    if (Rate == 0 || Chan == 0 || BytesPerSample == 0) {
        return 0;
    }
    const double Seconds =
        static_cast<double>(FSize.load()) / (static_cast<double>(Rate) * Chan * BytesPerSample);
    // The default rounding mode rounds half to even.
    return Seconds <= 0 ? 0 : static_cast<std::uint32_t>(std::nearbyint(Seconds));
}

std::int64_t TAuFileIn::GetTotalSamples() {
    const std::int64_t CurrentSize = FSize;
    const std::int64_t FrameBytes = static_cast<std::int64_t>(FChan) * FBPS / 8;
    if (CurrentSize <= 0 || FrameBytes == 0) {
        return -1;
    }
    return CurrentSize / FrameBytes;
}

void TAuFileIn::InitSource() {
    if (Busy) {
        throw EAuException("The component is Busy");
    }
    if (!FStreamAssigned && WideFileName().empty()) {
        throw EAuException("The file name is not assigned");
    }
    Busy = true;
    FPosition = 0;
    OpenSource();
    if (!FValid) {
        // A source without playable audio still reads (as nothing) in a harmless format.
        FChan = 1;
        FBPS = 8;
        FSR = 8000;
        FTotalSamples = 0;
        FSize = 0;
        FTime = 0;
        return;
    }
    FSampleSize = static_cast<std::uint16_t>(FChan * FBPS / 8);
    // Integer division truncates toward zero, so an unknown Size (-1) gives 0 frames.
    FTotalSamples = FSampleSize != 0 ? FSize / FSampleSize : 0;
    FTime = FSR != 0 ? static_cast<std::uint32_t>(FTotalSamples / FSR) : 0;
    if (FStartSample > 0 || FEndSample >= 0) {
        if (FStartSample > 0) {
            SeekSource(FStartSample);
        }
        const std::int64_t Total = FTotalSamples;
        const std::int64_t End = FEndSample >= 0 && FEndSample < Total ? FEndSample : Total;
        FTotalSamples = std::max<std::int64_t>(End - FStartSample, 0);
        FSize = FTotalSamples * FSampleSize;
    }
    BufStart = 1;
    BufEnd = 0;
}

void TAuFileIn::FlushSource() {
    CloseSource();
    FStartSample = 0;
    FEndSample = -1;
    Busy = false;
}
