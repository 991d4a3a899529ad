#pragma once
// A video player component: plays a local video file into a render texture.
// Frames are decoded on a worker thread a few frames ahead and handed over
// whole, so the frame loop never waits for the decoder; when the decoder
// falls behind, the video's clock waits for it instead of skipping. Video
// time follows the world's scaled time. There is no sound output.
//
// Setting the URL starts playback (play on awake). At the end of the video
// LoopPointReached is raised; a looping player then starts over, another one
// stops with its last picture kept. A file that cannot be played raises
// ErrorReceived, logs the reason and stops. Main thread only.

#include <memory>
#include <string>

#include "engine/core/Object.h"
#include "engine/video/RenderTexture.h"
#include "runtime/core/Event.h"

namespace engine {

enum class VideoSource { VideoClip = 0, Url = 1 };
enum class VideoRenderMode {
    CameraFarPlane = 0,
    CameraNearPlane = 1,
    RenderTexture = 2,
    MaterialOverride = 3,
    APIOnly = 4
};
enum class VideoAudioOutputMode { None = 0, AudioSource = 1, Direct = 2, APIOnly = 3 };

class VideoPlayer : public Behaviour {
public:
    VideoPlayer();
    ~VideoPlayer() override;

    VideoSource Source() const { return source_; }
    void SetSource(VideoSource s) { source_ = s; }
    VideoRenderMode RenderMode() const { return renderMode_; }
    void SetRenderMode(VideoRenderMode m) { renderMode_ = m; }
    // Only None is carried out: this player never outputs sound.
    VideoAudioOutputMode AudioOutputMode() const { return audioOutputMode_; }
    void SetAudioOutputMode(VideoAudioOutputMode m) { audioOutputMode_ = m; }
    bool PlayOnAwake() const { return playOnAwake_; }
    void SetPlayOnAwake(bool v) { playOnAwake_ = v; }

    // A texture of size 0 x 0 takes the video's size at the first frame;
    // otherwise pictures are scaled to the texture.
    const std::shared_ptr<RenderTexture>& TargetTexture() const { return target_; }
    void SetTargetTexture(std::shared_ptr<RenderTexture> texture) { target_ = std::move(texture); }

    bool IsLooping() const { return isLooping_; }
    void SetIsLooping(bool v);

    const std::string& Url() const { return url_; }
    // Stops what is playing; a non-empty URL then starts when PlayOnAwake.
    void SetUrl(std::string url);

    void Play();
    void Stop();
    bool IsPlaying() const { return playing_; }
    // True once the first picture of the current play is in the texture.
    bool IsPrepared() const { return prepared_; }
    // Seconds into the current pass of the video.
    double Time() const { return clock_; }
    // Pictures put into the texture since the last Play.
    uint64_t FramesShown() const { return framesShown_; }
    // Frames per second of the open file (0 before it is known).
    double FrameRate() const { return frameRate_; }

    rt::Event<VideoPlayer&> LoopPointReached;
    rt::Event<VideoPlayer&, const std::string&> ErrorReceived;

    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    struct Worker;
    void StartWorker();
    void StopWorker();
    void Fail(const std::string& message);
    void ReachEnd(double length);

    VideoSource source_ = VideoSource::VideoClip;
    VideoRenderMode renderMode_ = VideoRenderMode::RenderTexture;
    VideoAudioOutputMode audioOutputMode_ = VideoAudioOutputMode::None;
    bool playOnAwake_ = true;
    bool isLooping_ = false;
    std::string url_;
    std::shared_ptr<RenderTexture> target_;
    std::unique_ptr<Worker> worker_;
    bool playing_ = false;
    bool prepared_ = false;
    double clock_ = 0;
    double shownTime_ = 0;
    double frameRate_ = 0;
    uint64_t framesShown_ = 0;
    uint64_t session_ = 0;  // moves on with every start and stop
};

}  // namespace engine
