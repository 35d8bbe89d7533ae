// Threads and lock order: see AuInput.h (DataCS, then the file input's OpenCS; FSinkCS a leaf).
#include "audio/AuInput.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "audio/AuException.h"
#include "audio/EventHandler.h"

void TAuInput::Init() {
    const std::lock_guard Lock(DataCS);
    FEndOfStream = false;
    try {
        InitSource();
    } catch (const std::exception& E) {
        FEndOfStream = true;
        throw EAuInputError(E.what());
    }
}

void TAuInput::Flush() {
    const std::lock_guard Lock(DataCS);
    FlushSource();
}

void TAuInput::GetData(void*& Buffer, std::uint32_t& Bytes) {
    const std::lock_guard Lock(DataCS);
    ReadSource(Buffer, Bytes);
}

TDataResult TAuInput::GetDataFor(void*& Buffer, std::uint32_t& Bytes,
                                 std::uint32_t /*WaitMilliseconds*/) {
    GetData(Buffer, Bytes);
    if (Bytes == 0 || Buffer == nullptr) {
        Buffer = nullptr;
        Bytes = 0;
        return TDataResult::drEnd;
    }
    return TDataResult::drData;
}

TDataResult TAuInput::ReadSourceFor(void*& Buffer, std::uint32_t& Bytes,
                                    std::uint32_t /*WaitMilliseconds*/) {
    ReadSource(Buffer, Bytes);
    return Bytes == 0 || Buffer == nullptr ? TDataResult::drEnd : TDataResult::drData;
}

void TAuInput::SetEventSink(TEventSink Sink) {
    TEventSink Old;  // released outside the lock
    const std::lock_guard Lock(FSinkCS);
    Old = std::exchange(FSink, std::move(Sink));
}

void TAuInput::PostEvent(const TNotifyEvent& Event) {
    if (!Event) {
        return;
    }
    TEventSink Sink;
    {
        const std::lock_guard Lock(FSinkCS);
        Sink = FSink;
    }
    // The handler is called with this input as its sender, whichever way it travels.
    TNotifyEvent Bound = [Event, Self = static_cast<TComponent*>(this)](TComponent*) {
        Event(Self);
    };
    if (Sink) {
        Sink(Bound);
        return;
    }
    // Without a run there is only the outputs' shared thread; with no output at all there is
    // nobody to carry the notification.
    if (TEventHandler* Handler = TEventHandler::Instance()) {
        Handler->PostGenericEvent(this, std::move(Bound));
    }
}

std::uint32_t TAuInput::FillBuffer(void* Buffer, std::uint32_t BufferSize, bool& Eof) {
    Eof = true;
    auto* Out = static_cast<std::uint8_t*>(Buffer);
    std::uint32_t Copied = 0;
    while (Copied < BufferSize) {
        void* Piece = nullptr;
        std::uint32_t Bytes = BufferSize - Copied;
        GetData(Piece, Bytes);
        if (Bytes == 0 || Piece == nullptr) {
            Eof = true;
            return Copied;
        }
        // A source never hands out more than asked; the bound keeps the caller's buffer safe
        // even if one did.
        Bytes = std::min(Bytes, BufferSize - Copied);
        std::memcpy(Out + Copied, Piece, Bytes);
        Copied += Bytes;
        Eof = false;
    }
    return Copied;
}

std::uint32_t TAuInput::CopyData(void* Buffer, std::uint32_t BufferSize) {
    void* Piece = nullptr;
    std::uint32_t Bytes = BufferSize;
    GetData(Piece, Bytes);
    if (Piece == nullptr) {
        return 0;
    }
    Bytes = std::min(Bytes, BufferSize);
    std::memcpy(Buffer, Piece, Bytes);
    return Bytes;
}

std::uint32_t TAuInput::FillBufferUnprotected(void* Buffer, std::uint32_t BufferSize, bool& Eof) {
    const std::lock_guard Lock(DataCS);
    Eof = true;
    auto* Out = static_cast<std::uint8_t*>(Buffer);
    std::uint32_t Copied = 0;
    while (Copied < BufferSize) {
        void* Piece = nullptr;
        std::uint32_t Bytes = BufferSize - Copied;
        ReadSource(Piece, Bytes);
        if (Bytes == 0 || Piece == nullptr) {
            Eof = true;
            break;
        }
        Bytes = std::min(Bytes, BufferSize - Copied);
        std::memcpy(Out + Copied, Piece, Bytes);
        Copied += Bytes;
        Eof = false;
    }
    FPosition += Copied;
    return Copied;
}

void TAuInput::Reset() {
    try {
        Flush();
    } catch (...) {
        // Reset is the path that must always succeed: a source that fails to release is dropped.
    }
    Busy = false;
}

namespace {

// Accounts one read to Position and marks the end of stream. Clipping cuts a read that passes a
// known Size to the bytes that remain.
void Account(std::atomic<std::int64_t>& Position, std::int64_t Size, void*& Buffer,
             std::uint32_t& Bytes, bool& EndOfStream, bool Clip) {
    if (Bytes == 0 || Buffer == nullptr) {
        Buffer = nullptr;
        Bytes = 0;
        EndOfStream = true;
        return;
    }
    const std::int64_t NewPosition = Position + Bytes;
    Position = NewPosition;
    if (Clip && Size > 0 && NewPosition >= Size) {
        EndOfStream = true;
        if (NewPosition > Size) {
            Bytes -= static_cast<std::uint32_t>(NewPosition - Size);
            Position = Size;
        }
    }
}

}  // namespace

void TAuStreamedInput::GetData(void*& Buffer, std::uint32_t& Bytes) {
    Read(Buffer, Bytes, nullptr);
}

TDataResult TAuStreamedInput::GetDataFor(void*& Buffer, std::uint32_t& Bytes,
                                         std::uint32_t WaitMilliseconds) {
    return Read(Buffer, Bytes, &WaitMilliseconds);
}

TDataResult TAuStreamedInput::Read(void*& Buffer, std::uint32_t& Bytes, const std::uint32_t* Wait) {
    const std::lock_guard Lock(DataCS);
    if (FEndOfStream) {
        Buffer = nullptr;
        Bytes = 0;
        return TDataResult::drEnd;
    }
    const auto Source = [&] {
        if (Wait == nullptr) {
            ReadSource(Buffer, Bytes);
            return Bytes == 0 || Buffer == nullptr ? TDataResult::drEnd : TDataResult::drData;
        }
        return ReadSourceFor(Buffer, Bytes, *Wait);
    };
    const std::uint32_t Requested = Bytes;
    if (Source() == TDataResult::drNoDataYet) {
        Buffer = nullptr;
        Bytes = 0;
        return TDataResult::drNoDataYet;
    }
    Bytes = std::min(Bytes, Requested);
    Account(FPosition, FSize, Buffer, Bytes, FEndOfStream, true);
    if (FEndOfStream && FLoop) {
        FEndOfStream = false;
        if (FSeekable) {
            SeekSource(FStartSample);
        } else {
            Flush();
            Init();
        }
        FPosition = 0;
        Bytes = Requested;
        // A source that has nothing yet right after it started again is not at its end either.
        if (Source() == TDataResult::drNoDataYet) {
            Buffer = nullptr;
            Bytes = 0;
            return TDataResult::drNoDataYet;
        }
        Bytes = std::min(Bytes, Requested);
        Account(FPosition, FSize, Buffer, Bytes, FEndOfStream, false);
    }
    return Bytes == 0 ? TDataResult::drEnd : TDataResult::drData;
}

bool TAuStreamedInput::Seek(std::int64_t SampleNum) {
    if (!FSeekable) {
        return false;
    }
    const std::lock_guard Lock(DataCS);
    if (!SeekSource(SampleNum)) {
        return false;
    }
    FEndOfStream = false;
    FPosition = SampleNum * FSampleSize;
    return true;
}

void TAuStreamedInput::SetStream(std::istream* Value) {
    FStream = Value;
    FStreamAssigned = Value != nullptr;
}
