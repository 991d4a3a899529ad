#pragma once
// Reads a local video file frame by frame into RGBA pictures of a chosen
// size. Video only: audio streams are never decoded. Blocking, so the player
// runs it on a worker thread; one decoder belongs to one thread at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class VideoDecoder {
public:
    // Largest picture a file may declare; anything bigger is refused rather
    // than allocated.
    static constexpr int kMaxDimension = 4096;

    // Null, with *error set, when the file cannot be read or holds no
    // decodable video stream.
    static std::unique_ptr<VideoDecoder> Open(const std::string& path, std::string* error = nullptr);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    int Width() const;
    int Height() const;
    // Frames per second as the file states it (25 when it does not).
    double FrameRate() const;

    enum class Result { Frame, End, Error };
    // The next frame scaled to width x height into `pixels` (resized as
    // needed), with its time in seconds from the start of the video. Sizes
    // of 0 or less mean the video's own.
    Result Next(int width, int height, std::vector<uint8_t>& pixels, double& time,
                std::string* error = nullptr);
    // Back to the first frame. False (with *error) when the file cannot seek.
    bool Rewind(std::string* error = nullptr);

private:
    struct Impl;
    explicit VideoDecoder(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
