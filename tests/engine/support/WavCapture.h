// Reading back what the WAV-capturing sound device played (SetSoundDeviceSpec("wav:PATH")): the
// format and the first channel's 16-bit samples, and how many seconds are in the file so far.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace engine_support {

struct TCapture {
    std::uint32_t SampleRate = 0;
    std::uint16_t Channels = 0;
    std::uint16_t Bits = 0;
    std::vector<std::int16_t> Left;  // the first channel
};

inline std::uint32_t LittleEndian(const std::uint8_t* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        v = (v << 8) | p[i];
    }
    return v;
}

inline TCapture ReadCapture(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    TCapture capture;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::uint8_t* chunk = bytes.data() + at;
        const std::uint32_t size = LittleEndian(chunk + 4, 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            capture.Channels = static_cast<std::uint16_t>(LittleEndian(chunk + 10, 2));
            capture.SampleRate = LittleEndian(chunk + 12, 4);
            capture.Bits = static_cast<std::uint16_t>(LittleEndian(chunk + 22, 2));
        } else if (std::memcmp(chunk, "data", 4) == 0 && capture.Channels != 0) {
            const std::size_t frames =
                std::min<std::size_t>(size, bytes.size() - at - 8) / (2u * capture.Channels);
            for (std::size_t f = 0; f < frames; ++f) {
                capture.Left.push_back(static_cast<std::int16_t>(
                    LittleEndian(chunk + 8 + f * 2 * capture.Channels, 2)));
            }
            break;
        }
        at += 8 + size;
    }
    return capture;
}

// Seconds of sound the device has played into the capture so far (BytesPerSecond of the run).
inline double CapturedSeconds(const std::string& path, std::uint32_t BytesPerSecond) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error || size < 44 ? 0.0 : static_cast<double>(size - 44) / BytesPerSecond;
}

}  // namespace engine_support
