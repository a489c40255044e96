#pragma once

#include <QtGlobal>

#include <cstring>
#include <optional>

// What the PDF page drawer (a program of its own, started for each page) writes on its
// standard output, read by the application on the same machine: first the page's size, as
// soon as it is known, then the page's pixels, so a drawing cut short still tells the size.
//   size:  "QBP1", the width and the height in points (two doubles)
//   image: its width and height in pixels (two int32), then the rows, ARGB32 (not premultiplied),
//          width * 4 bytes each, with no padding
namespace PdfPageWire {

constexpr char kMagic[4] = {'Q', 'B', 'P', '1'};
constexpr qsizetype kSizeBytes = sizeof(kMagic) + 2 * sizeof(double);
constexpr qsizetype kImageHeaderBytes = 2 * sizeof(qint32);

struct ImageHeader {
    qint32 width = 0;
    qint32 height = 0;
};

inline void putSize(char* out, double width, double height)
{
    std::memcpy(out, kMagic, sizeof(kMagic));
    std::memcpy(out + sizeof(kMagic), &width, sizeof(width));
    std::memcpy(out + sizeof(kMagic) + sizeof(width), &height, sizeof(height));
}

// The page size in `in` (kSizeBytes), or none when it is no size record.
inline std::optional<std::pair<double, double>> takeSize(const char* in)
{
    if (std::memcmp(in, kMagic, sizeof(kMagic)) != 0) {
        return std::nullopt;
    }
    double width = 0;
    double height = 0;
    std::memcpy(&width, in + sizeof(kMagic), sizeof(width));
    std::memcpy(&height, in + sizeof(kMagic) + sizeof(width), sizeof(height));
    return std::pair{width, height};
}

inline void putImageHeader(char* out, ImageHeader header)
{
    std::memcpy(out, &header.width, sizeof(header.width));
    std::memcpy(out + sizeof(header.width), &header.height, sizeof(header.height));
}

inline ImageHeader takeImageHeader(const char* in)
{
    ImageHeader header;
    std::memcpy(&header.width, in, sizeof(header.width));
    std::memcpy(&header.height, in + sizeof(header.width), sizeof(header.height));
    return header;
}

} // namespace PdfPageWire
