// A synthetic input for the engine's tests: a sine tone in any PCM format, of a known length or
// endless, handed out in pieces of a set size. It counts the calls the output makes of it and can
// be told to fail its initialisation.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/AuInput.h"

struct TToneFormat {
    std::uint32_t Channels = 2;
    std::uint32_t SampleRate = 44100;
    std::uint32_t BitsPerSample = 16;
};

class TToneInput final : public TAuStreamedInput {
public:
    // TotalBytes -1 makes a live stream that never ends.
    TToneInput(TToneFormat Format, std::int64_t TotalBytes, double Frequency = 1000.0,
               std::uint32_t PieceBytes = 4096);

    void SetFailInit(std::string Message) { FFailInit = std::move(Message); }
    // Pretends that so much was handed out of so much (for the progress arithmetic).
    void SetAccounting(std::int64_t Position, std::int64_t Size) {
        FPosition = Position;
        FSize = Size;
    }

    // While held, a read waits (as a stream that has not delivered yet) and Waiting is set.
    std::atomic<bool> Hold{false};
    std::atomic<bool> Waiting{false};

    std::atomic<int> Inits{0};
    std::atomic<int> Flushes{0};
    std::atomic<int> Pauses{0};
    std::atomic<int> Resumes{0};
    std::atomic<std::int64_t> BytesRead{0};

    void _Pause() override { ++Pauses; }
    void _Resume() override { ++Resumes; }

protected:
    std::uint32_t GetBitsPerSample() override { return FFormat.BitsPerSample; }
    std::uint32_t GetChannels() override { return FFormat.Channels; }
    std::uint32_t GetSampleRate() override { return FFormat.SampleRate; }
    void InitSource() override;
    void FlushSource() override;
    void ReadSource(void*& Buffer, std::uint32_t& Bytes) override;
    bool SeekSource(std::int64_t) override { return false; }

private:
    const TToneFormat FFormat;
    const std::int64_t FTotalBytes;
    const double FFrequency;
    const std::uint32_t FPieceBytes;
    std::string FFailInit;
    std::vector<std::uint8_t> FPiece;  // guarded by DataCS
    std::int64_t FFrame = 0;           // guarded by DataCS
    std::int64_t FLeft = 0;            // guarded by DataCS
};
