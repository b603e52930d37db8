// A picture of the text screen as a PNG file, through libpng: 640 x 400,
// 8-bit RGB.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace front {

// Writes `rgb` (width x height pixels, three bytes each, row after row) to
// `path`. False, with `error`, when the file cannot be written.
bool write_png(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height,
               std::string& error);

// Reads an 8-bit RGB PNG file (as write_png writes one) into `rgb`, with its
// size. False, with `error`, for anything else.
bool read_png(const std::string& path, std::vector<uint8_t>& rgb, int& width, int& height,
              std::string& error);

}  // namespace front
