#pragma once
// A texture that something renders into: RGBA, 8 bits per channel, rows top
// to bottom. The version moves on with every new picture, so a renderer
// uploads it only when it changed. Main thread only.

#include <cstdint>
#include <vector>

namespace engine {

class RenderTexture {
public:
    RenderTexture() = default;
    RenderTexture(int width, int height) { Resize(width, height); }

    int Width() const { return width_; }
    int Height() const { return height_; }
    // Sizes below 0 count as 0; the pixels are cleared.
    void Resize(int width, int height) {
        width_ = width > 0 ? width : 0;
        height_ = height > 0 ? height : 0;
        pixels_.assign(size_t(width_) * size_t(height_) * 4, 0);
        ++version_;
    }
    const std::vector<uint8_t>& Pixels() const { return pixels_; }
    // 0xRRGGBBAA; 0 outside the texture.
    uint32_t PixelAt(int x, int y) const {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
        const uint8_t* p = &pixels_[(size_t(y) * size_t(width_) + size_t(x)) * 4];
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
    uint64_t Version() const { return version_; }

    // Takes a whole picture of this size by swapping buffers; `pixels` gets
    // the old one back for reuse. False (nothing changes) on a size mismatch.
    bool SwapIn(std::vector<uint8_t>& pixels) {
        if (pixels.size() != pixels_.size()) return false;
        pixels_.swap(pixels);
        ++version_;
        return true;
    }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> pixels_;
    uint64_t version_ = 0;
};

}  // namespace engine
