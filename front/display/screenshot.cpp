// PNG files of the screen through libpng's simplified interface.
#include "front/display/screenshot.h"

#include <png.h>

#include <cstring>

namespace front {
namespace {

// An image record of libpng's simplified interface, as it wants it first.
png_image fresh_image() {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    return image;
}

}  // namespace

bool write_png(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height,
               std::string& error) {
    png_image image = fresh_image();
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    if (rgb.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 3 ||
        png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), width * 3, nullptr) == 0) {
        error = "cannot write the screenshot '" + path + "'" +
                (image.message[0] != '\0' ? std::string(": ") + image.message : std::string());
        return false;
    }
    return true;
}

bool read_png(const std::string& path, std::vector<uint8_t>& rgb, int& width, int& height,
              std::string& error) {
    png_image image = fresh_image();
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        error = "cannot read '" + path + "': " + image.message;
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    rgb.assign(PNG_IMAGE_SIZE(image), 0);
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
        error = "cannot read '" + path + "': " + image.message;
        png_image_free(&image);
        return false;
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return true;
}

}  // namespace front
