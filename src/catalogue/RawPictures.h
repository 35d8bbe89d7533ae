// The windows' pictures as premultiplied 32-bit pixels (QImage::Format_ARGB32_Premultiplied),
// compiled into the program from resources/pictures/ui by the build (tools/raw_pictures.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

struct TRawPicture {
    const char* Name;  // the file's name without ".png"
    int Width;
    int Height;
    const std::uint32_t* Pixels;  // Width * Height, line by line
};

extern const TRawPicture kRawUiPictures[];
extern const std::size_t kRawUiPictureCount;
