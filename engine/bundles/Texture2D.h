#pragma once
// A decoded image in memory: RGBA, 8 bits per channel, rows top to bottom.
// Only PNG and JPEG are decoded.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace engine {

class Texture2D {
public:
    // Null, with *error set, for anything that is not a whole PNG or JPEG.
    static std::shared_ptr<Texture2D> Decode(std::span<const uint8_t> bytes,
                                             std::string* error = nullptr);

    int Width() const { return width_; }
    int Height() const { return height_; }
    const std::vector<uint8_t>& Pixels() const { return pixels_; }
    // The pixel's red, green, blue and alpha packed as 0xRRGGBBAA.
    uint32_t PixelAt(int x, int y) const;

    std::string name;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> pixels_;
};

}  // namespace engine
