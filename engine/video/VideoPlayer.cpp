/*
 * Plays a video by decoding on a worker thread and showing frames from Update on the engine's
 * clock. The worker fills a short queue with frames, an end marker after each pass, or an error;
 * Update takes out whatever is due and hands used pixel buffers back. The queue, the spare buffers
 * and the flags beside them are guarded by the worker's mutex. Play starts a worker, and Stop
 * joins it before the Worker is destroyed.
 */
#include "engine/video/VideoPlayer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "engine/core/Debug.h"
#include "engine/core/Time.h"
#include "engine/video/VideoDecoder.h"

namespace engine {

struct VideoPlayer::Worker {
    enum class Kind { Frame, End, Error };
    struct Item {
        Kind kind = Kind::Frame;
        std::vector<uint8_t> pixels;
        int width = 0;
        int height = 0;
        double time = 0;  // a frame's time, or the length of the pass at its end
        std::string error;
    };
    // Decoded pictures waiting; enough to ride out a slow frame, few enough
    // that a 720p video holds only a handful of buffers.
    static constexpr size_t kAhead = 3;

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Item> queue;
    // Used pixel buffers on their way back to the decoder, which saves allocating one for each
    // frame.
    std::vector<std::vector<uint8_t>> spare;
    // Counts frames alone, so end markers in the queue do not use up the decoder's allowance.
    size_t framesQueued = 0;
    bool stop = false;
    bool finished = false;
    double frameRate = 0;
    std::atomic<bool> looping{false};
    std::thread thread;

    void Push(Item item) {
        std::lock_guard lock(mutex);
        if (item.kind == Kind::Frame) ++framesQueued;
        queue.push_back(std::move(item));
    }

    void Run(std::string path, int width, int height) {
        std::string error;
        auto decoder = VideoDecoder::Open(path, &error);
        if (decoder) {
            std::lock_guard lock(mutex);
            frameRate = decoder->FrameRate();
        }
        // One round per pass over the video. A reset decoder marks failure and leads to the error
        // item below, as does a failed Open.
        for (bool first = true; decoder; first = false) {
            if (!first && !decoder->Rewind(&error)) {
                decoder.reset();
                break;
            }
            bool any = false;
            double last = 0;
            for (;;) {
                Item item;
                {
                    // The lock covers the wait and the buffer pick-up, not the decoding, so Update
                    // is not held up by a slow frame.
                    std::unique_lock lock(mutex);
                    wake.wait(lock, [&] { return stop || framesQueued < kAhead; });
                    if (stop) {
                        finished = true;
                        return;
                    }
                    if (!spare.empty()) {
                        item.pixels = std::move(spare.back());
                        spare.pop_back();
                    }
                }
                auto r = decoder->Next(width, height, item.pixels, item.time, &error);
                if (r == VideoDecoder::Result::Error) {
                    decoder.reset();
                    break;
                }
                if (r == VideoDecoder::Result::End) break;
                any = true;
                last = std::max(last, item.time);
                item.width = width > 0 ? width : decoder->Width();
                item.height = height > 0 ? height : decoder->Height();
                Push(std::move(item));
            }
            if (!decoder) break;
            if (!any) {
                error = "the video holds no pictures";
                decoder.reset();
                break;
            }
            Item end;
            end.kind = Kind::End;
            // The last frame gets its full showing time: at 25 frames a second, a last frame at
            // 9.96 makes the pass 10.0 long.
            end.time = last + 1.0 / decoder->FrameRate();
            Push(std::move(end));
            // Read at the end of each pass, so a change of looping made during the pass still
            // counts.
            if (!looping.load()) return Finish();
        }
        Item failed;
        failed.kind = Kind::Error;
        failed.error = error;
        Push(std::move(failed));
        Finish();
    }

    void Finish() {
        std::lock_guard lock(mutex);
        finished = true;
    }
};

VideoPlayer::VideoPlayer() = default;
VideoPlayer::~VideoPlayer() { StopWorker(); }

void VideoPlayer::SetIsLooping(bool v) {
    isLooping_ = v;
    if (worker_) worker_->looping = v;
}

void VideoPlayer::SetUrl(std::string url) {
    // Stops whatever is playing; the new address starts by itself only with playOnAwake_ set and
    // the component active.
    Stop();
    url_ = std::move(url);
    if (playOnAwake_ && !url_.empty() && IsActiveAndEnabled()) Play();
}

void VideoPlayer::Play() {
    if (playing_) return;
    if (source_ != VideoSource::Url) {
        Fail("the player has no video clip; set its source to a URL");
        return;
    }
    if (url_.empty()) {
        Fail("the player has no URL to play");
        return;
    }
    // A new number for each start lets ReachEnd notice that a handler restarted the player.
    ++session_;
    playing_ = true;
    prepared_ = false;
    clock_ = 0;
    shownTime_ = 0;
    framesShown_ = 0;
    StartWorker();
}

// Waits for the worker to finish the frame it is decoding. The shown time and frame count keep
// their values until the next Play.
void VideoPlayer::Stop() {
    StopWorker();
    if (playing_) ++session_;
    playing_ = false;
    prepared_ = false;
}

void VideoPlayer::StartWorker() {
    StopWorker();
    std::string path = url_;
    if (path.rfind("file://", 0) == 0) path.erase(0, 7);
    int w = 0, h = 0;
    // Decoding straight to the target's size lets Update swap buffers without scaling. A size of 0
    // leaves the video's own size, which an empty target then takes on.
    if (target_ && target_->Width() > 0 && target_->Height() > 0) {
        w = target_->Width();
        h = target_->Height();
    }
    worker_ = std::make_unique<Worker>();
    worker_->looping = isLooping_;
    Worker* worker = worker_.get();
    // Started last, once the worker's fields are set. The thread uses a plain pointer, so the
    // Worker must outlive it.
    worker_->thread = std::thread([worker, path, w, h] { worker->Run(path, w, h); });
}

void VideoPlayer::StopWorker() {
    if (!worker_) return;
    {
        std::lock_guard lock(worker_->mutex);
        // Set under the mutex, so the worker cannot check the flag, miss the wake-up and then
        // sleep for good, which would hang the join.
        worker_->stop = true;
    }
    worker_->wake.notify_all();
    if (worker_->thread.joinable()) worker_->thread.join();
    worker_.reset();
}

void VideoPlayer::Fail(const std::string& message) {
    Debug::LogError("VideoPlayer: cannot play \"" + url_ + "\": " + message, this);
    // Stopped before the event is raised, so a handler can call Play again.
    Stop();
    ErrorReceived.Raise(*this, message);
}

void VideoPlayer::ReachEnd(double length) {
    const uint64_t session = session_;
    LoopPointReached.Raise(*this);
    if (session_ != session || !playing_) return;  // the handler stopped or restarted us
    if (!isLooping_) {
        Stop();
        return;
    }
    // Keeps the overshoot so loops stay in time: a clock of 10.01 after a pass of 10.0 goes on
    // from 0.01.
    clock_ = std::max(0.0, clock_ - length);
    shownTime_ = 0;
    bool finished;
    {
        std::lock_guard lock(worker_->mutex);
        finished = worker_->finished && worker_->queue.empty();
    }
    if (finished) {  // looping was switched on after the decoder had let go
        StartWorker();
        prepared_ = false;
    }
}

void VideoPlayer::Update() {
    if (!playing_ || !worker_) return;
    // The clock stands still until the first frame has arrived, so the time spent opening the file
    // is not skipped.
    if (prepared_) clock_ += Time::DeltaTime();
    for (;;) {
        Worker::Item item;
        {
            std::lock_guard lock(worker_->mutex);
            frameRate_ = worker_->frameRate;
            if (worker_->queue.empty()) break;
            Worker::Item& front = worker_->queue.front();
            // Frames not yet due stay queued: at clock 0.05, those at 0 and 0.04 are taken and
            // 0.08 waits. The first frame is taken whatever its time.
            if (front.kind == Worker::Kind::Frame && prepared_ && front.time > clock_) break;
            if (front.kind == Worker::Kind::End && clock_ < front.time) break;
            item = std::move(front);
            worker_->queue.pop_front();
            if (item.kind == Worker::Kind::Frame) --worker_->framesQueued;
        }
        // Taking a frame may have made room for the decoder, which sleeps while the queue is full.
        worker_->wake.notify_all();
        if (item.kind == Worker::Kind::Error) return Fail(item.error);
        // Returns at once, since the handlers may have stopped the player and destroyed the
        // worker.
        if (item.kind == Worker::Kind::End) return ReachEnd(item.time);

        if (!prepared_) {
            prepared_ = true;
            clock_ = item.time;
        }
        shownTime_ = item.time;
        ++framesShown_;
        if (target_ && renderMode_ == VideoRenderMode::RenderTexture) {
            if (target_->Width() == 0 && target_->Height() == 0)
                target_->Resize(item.width, item.height);
            // After the swap the item holds the texture's old buffer, which goes back to the
            // worker as a spare.
            target_->SwapIn(item.pixels);
        }
        std::lock_guard lock(worker_->mutex);
        worker_->spare.push_back(std::move(item.pixels));
    }
    // The decoder is behind: the video waits for it rather than skip ahead.
    bool empty;
    {
        std::lock_guard lock(worker_->mutex);
        empty = worker_->queue.empty();
    }
    if (empty && prepared_ && frameRate_ > 0)
        clock_ = std::min(clock_, shownTime_ + 1.0 / frameRate_);
}

void VideoPlayer::OnDisable() { Stop(); }
void VideoPlayer::OnDestroy() { Stop(); }

}  // namespace engine
