/*
 * Wraps FFmpeg to turn a video file into RGBA pictures with times in seconds. Open builds the
 * demuxer and decoder in an Impl and hands it over only once everything has succeeded. Next then
 * pulls a frame through Receive, scales it and works out its time, and Rewind returns to the start
 * after the end for another pass. Format, codec, frame and scaler are shared by these calls
 * without locking.
 */
#include "engine/video/VideoDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <mutex>

namespace engine {

namespace {

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Callers may pass no error string, so the text is dropped when the pointer is null.
void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

}  // namespace

struct VideoDecoder::Impl {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* scaler = nullptr;
    int stream = -1;
    // Seconds per timestamp unit; startPts is counted in those units.
    double timeBase = 0;
    int64_t startPts = 0;
    double frameRate = 25;
    int64_t decoded = 0;  // frames given out since the last rewind
    // Set once the file has run out and the decoder is giving up the frames it still holds.
    bool draining = false;

    // These calls accept null, so an Impl that Open abandons halfway is released correctly as
    // well.
    ~Impl() {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    // Receives one decoded frame, feeding packets as the decoder asks.
    VideoDecoder::Result Receive(std::string* error) {
        for (;;) {
            // Asks for output before feeding more: one packet may yield no frame or several, and
            // EAGAIN means the decoder needs input.
            int rc = avcodec_receive_frame(codec, frame);
            if (rc == 0) return Result::Frame;
            if (rc == AVERROR_EOF) return Result::End;
            if (rc != AVERROR(EAGAIN)) {
                SetError(error, "video decoding failed: " + AvError(rc));
                return Result::Error;
            }
            // With nothing left to feed, a decoder still asking for input has to count as
            // finished, or the loop would read past the end again.
            if (draining) return Result::End;
            rc = av_read_frame(format, packet);
            if (rc == AVERROR_EOF) {
                draining = true;
                // A null packet starts the drain. Decoders hold frames back to reorder them, and
                // without this the last pictures would be lost.
                avcodec_send_packet(codec, nullptr);
                continue;
            }
            if (rc < 0) {
                SetError(error, "video file could not be read: " + AvError(rc));
                return Result::Error;
            }
            if (packet->stream_index == stream) {
                rc = avcodec_send_packet(codec, packet);
                // A damaged packet is skipped, as players do; the next key
                // frame recovers the picture.
                if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_INVALIDDATA) {
                    av_packet_unref(packet);
                    SetError(error, "video decoding failed: " + AvError(rc));
                    return Result::Error;
                }
            }
            // The packet is reused for the next read, so its data is released here, also for
            // packets of other streams.
            av_packet_unref(packet);
        }
    }
};

VideoDecoder::VideoDecoder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
VideoDecoder::~VideoDecoder() = default;

std::unique_ptr<VideoDecoder> VideoDecoder::Open(const std::string& path, std::string* error) {
    // The log level is global to the process, so it is set once, whichever thread opens a video
    // first.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });

    auto impl = std::make_unique<Impl>();
    // Local files in a video container only: a downloaded file must never
    // make the demuxer reach the network or read other files (as playlists
    // and concatenation lists would).
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", "mov,mp4,matroska,webm", 0);
    int rc = avformat_open_input(&impl->format, path.c_str(), nullptr, &options);
    // FFmpeg leaves the options it did not use in the dictionary, so it is freed on success and
    // failure alike.
    av_dict_free(&options);
    if (rc < 0) {
        SetError(error, "video file could not be opened: " + AvError(rc));
        return nullptr;
    }
    rc = avformat_find_stream_info(impl->format, nullptr);
    if (rc < 0) {
        SetError(error, "video file could not be read: " + AvError(rc));
        return nullptr;
    }
    const AVCodec* decoder = nullptr;
    // Also picks the decoder; without one the stream is of no use.
    impl->stream = av_find_best_stream(impl->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (impl->stream < 0 || !decoder) {
        SetError(error, "the file holds no video stream that can be decoded");
        return nullptr;
    }
    AVStream* st = impl->format->streams[impl->stream];
    const AVCodecParameters* par = st->codecpar;
    // Checked before the decoder is opened, so an oversized file is refused early: 4096 passes,
    // 4097 does not.
    if (par->width <= 0 || par->height <= 0 || par->width > kMaxDimension ||
        par->height > kMaxDimension) {
        SetError(error, "the video's picture size " + std::to_string(par->width) + "x" +
                            std::to_string(par->height) + " is not supported");
        return nullptr;
    }
    // Only the video stream is demuxed into packets we look at.
    for (unsigned i = 0; i < impl->format->nb_streams; ++i)
        if (int(i) != impl->stream) impl->format->streams[i]->discard = AVDISCARD_ALL;

    impl->codec = avcodec_alloc_context3(decoder);
    if (!impl->codec || avcodec_parameters_to_context(impl->codec, par) < 0) {
        SetError(error, "the video decoder could not be set up");
        return nullptr;
    }
    // One thread: the decoder already runs on the player's worker, and
    // FFmpeg's own frame threads would be invisible to our race checks.
    impl->codec->thread_count = 1;
    rc = avcodec_open2(impl->codec, decoder, nullptr);
    if (rc < 0) {
        SetError(error, "the video decoder could not be opened: " + AvError(rc));
        return nullptr;
    }
    impl->packet = av_packet_alloc();
    impl->frame = av_frame_alloc();
    if (!impl->packet || !impl->frame) {
        SetError(error, "out of memory");
        return nullptr;
    }
    impl->timeBase = av_q2d(st->time_base);
    // Some files do not start at timestamp 0; Next subtracts this so that times count from the
    // start.
    impl->startPts = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    AVRational rate = av_guess_frame_rate(impl->format, st, nullptr);
    if (rate.num > 0 && rate.den > 0) {
        double fps = av_q2d(rate);
        // An implausible rate keeps the default of 25. 30000/1001 is accepted as about 29.97.
        if (fps > 0.5 && fps <= 240) impl->frameRate = fps;
    }
    // The constructor is private, so make_unique cannot call it.
    return std::unique_ptr<VideoDecoder>(new VideoDecoder(std::move(impl)));
}

// The decoder's own picture size, not the size asked of Next.
int VideoDecoder::Width() const { return impl_->codec->width; }
int VideoDecoder::Height() const { return impl_->codec->height; }
double VideoDecoder::FrameRate() const { return impl_->frameRate; }

VideoDecoder::Result VideoDecoder::Next(int width, int height, std::vector<uint8_t>& pixels,
                                        double& time, std::string* error) {
    Result r = impl_->Receive(error);
    if (r != Result::Frame) return r;
    AVFrame* f = impl_->frame;
    // The size can change in mid-stream, so the limit checked in Open is checked again for each
    // frame.
    if (f->width <= 0 || f->height <= 0 || f->width > kMaxDimension ||
        f->height > kMaxDimension) {
        SetError(error, "the video changed to an unsupported picture size");
        return Result::Error;
    }
    if (width <= 0 || height <= 0) {
        width = f->width;
        height = f->height;
    }
    // Hands back the same scaler while sizes and format stay the same and builds a new one when
    // they change.
    impl_->scaler = sws_getCachedContext(impl_->scaler, f->width, f->height,
                                         AVPixelFormat(f->format), width, height, AV_PIX_FMT_RGBA,
                                         SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!impl_->scaler) {
        SetError(error, "the video's pixel format cannot be converted");
        return Result::Error;
    }
    pixels.resize(size_t(width) * size_t(height) * 4);
    uint8_t* dst[4] = {pixels.data(), nullptr, nullptr, nullptr};
    // Rows are packed without padding: a width of 1280 gives 5120 bytes a row.
    // RenderTexture::SwapIn relies on this exact buffer size.
    int dstStride[4] = {width * 4, 0, 0, 0};
    sws_scale(impl_->scaler, f->data, f->linesize, 0, f->height, dst, dstStride);

    int64_t pts = f->best_effort_timestamp;
    // With a time base of 1/12800 and a start of 1000, timestamp 1512 gives 512 / 12800 = 0.04 s.
    // Without a timestamp the frame count stands in: the fourth frame at 25 a second is 3 / 25 =
    // 0.12 s.
    if (pts != AV_NOPTS_VALUE && impl_->timeBase > 0)
        time = double(pts - impl_->startPts) * impl_->timeBase;
    else
        time = double(impl_->decoded) / impl_->frameRate;
    // Frames stamped before the stream's start count as time 0.
    if (time < 0) time = 0;
    ++impl_->decoded;
    av_frame_unref(f);
    return Result::Frame;
}

bool VideoDecoder::Rewind(std::string* error) {
    // Backward picks a key frame at or before the start, from which decoding can begin.
    int rc = av_seek_frame(impl_->format, impl_->stream, impl_->startPts, AVSEEK_FLAG_BACKWARD);
    if (rc < 0) {
        SetError(error, "the video cannot be played again from the start: " + AvError(rc));
        return false;
    }
    // Drops frames left from the old position and ends the drain; without it the decoder would go
    // on reporting the end.
    avcodec_flush_buffers(impl_->codec);
    impl_->draining = false;
    impl_->decoded = 0;
    return true;
}

}  // namespace engine
