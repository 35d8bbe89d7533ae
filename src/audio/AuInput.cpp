// Threads and lock order: see AuInput.h (DataCS, then the file input's OpenCS).
#include "audio/AuInput.h"

#include <algorithm>
#include <cstring>

#include "audio/AuException.h"

void TAuInput::Init() {
    const std::lock_guard Lock(DataCS);
    FEndOfStream = false;
    try {
        InitSource();
    } catch (const std::exception& E) {
        FEndOfStream = true;
        throw EAuException(E.what());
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
    const std::lock_guard Lock(DataCS);
    if (FEndOfStream) {
        Buffer = nullptr;
        Bytes = 0;
        return;
    }
    const std::uint32_t Requested = Bytes;
    ReadSource(Buffer, Bytes);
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
        ReadSource(Buffer, Bytes);
        Bytes = std::min(Bytes, Requested);
        Account(FPosition, FSize, Buffer, Bytes, FEndOfStream, false);
    }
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
