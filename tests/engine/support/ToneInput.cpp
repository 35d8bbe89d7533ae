/*
 * Produces the tone input's sound on demand. InitSource resets the position, frame and bytes-left
 * counts and sizes the piece buffer that every read reuses. ReadSource fills that buffer with the
 * next frames of the sine and hands it out, and FlushSource only counts the call and clears Busy.
 * A failure message set beforehand makes InitSource throw after it counts the call but before any
 * state changes.
 */
#include "support/ToneInput.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include "audio/AuException.h"

TToneInput::TToneInput(TToneFormat Format, std::int64_t TotalBytes, double Frequency,
                       std::uint32_t PieceBytes)
    : FFormat(Format), FTotalBytes(TotalBytes), FFrequency(Frequency), FPieceBytes(PieceBytes) {}

void TToneInput::InitSource() {
    ++Inits;
    if (!FFailInit.empty()) {
        throw EAuException(FFailInit);
    }
    Busy = true;
    FPosition = 0;
    FSize = FTotalBytes;
    FFrame = 0;
    FLeft = FTotalBytes;
    FSampleSize = static_cast<std::uint16_t>(FFormat.Channels * FFormat.BitsPerSample / 8);
    FPiece.assign(FPieceBytes, 0);
}

void TToneInput::FlushSource() {
    ++Flushes;
    Busy = false;
}

void TToneInput::ReadSource(void*& Buffer, std::uint32_t& Bytes) {
    while (Hold.load()) {
        Waiting = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Waiting = false;
    const std::uint32_t frameBytes = FFormat.Channels * FFormat.BitsPerSample / 8;
    std::uint32_t n = std::min(Bytes, FPieceBytes);
    if (FTotalBytes >= 0) {
        n = static_cast<std::uint32_t>(std::min<std::int64_t>(n, FLeft));
    }
    // Hands out whole frames only: with 4-byte frames (two 16-bit channels), a request of 1001
    // bytes yields 1000. Less than one frame left gives 0, which reads as the end.
    n -= n % frameBytes;
    if (n == 0 || FPiece.empty()) {
        Buffer = nullptr;
        Bytes = 0;
        return;
    }
    const std::uint32_t sampleBytes = FFormat.BitsPerSample / 8;
    std::uint8_t* out = FPiece.data();
    // FFrame keeps counting across reads, so the sine's phase runs on without a jump from one
    // piece to the next.
    for (std::uint32_t f = 0; f < n / frameBytes; ++f, ++FFrame) {
        const double phase =
            2 * std::numbers::pi * FFrequency * static_cast<double>(FFrame) / FFormat.SampleRate;
        const double v = 0.5 * std::sin(phase);
        for (std::uint32_t c = 0; c < FFormat.Channels; ++c) {
            if (sampleBytes == 1) {
                *out++ = static_cast<std::uint8_t>(std::lround(128 + v * 127));
                continue;
            }
            // Uses half of full scale, written little-endian: for 16 bits, v·32767 goes out low
            // byte first. 8-bit samples are unsigned around 128 instead.
            const auto s = static_cast<std::int64_t>(std::llround(
                v * static_cast<double>((std::int64_t{1} << (FFormat.BitsPerSample - 1)) - 1)));
            for (std::uint32_t b = 0; b < sampleBytes; ++b) {
                *out++ = static_cast<std::uint8_t>(static_cast<std::uint64_t>(s) >> (8 * b));
            }
        }
    }
    FLeft -= n;
    BytesRead += n;
    Buffer = FPiece.data();
    Bytes = n;
}
