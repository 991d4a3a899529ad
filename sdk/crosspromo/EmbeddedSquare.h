#pragma once
// The embedded square: a cross-promotion ad that plays a promoted app's
// video inside the game's own scene, into a render texture that the caller
// shows where it likes. At the end of a video it moves on to the next ready
// video of its placement by itself (unless told to loop or stop); clicks run
// the service's click chain, then the configured click behaviour.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/core/Object.h"
#include "engine/video/RenderTexture.h"
#include "engine/video/VideoPlayer.h"
#include "runtime/core/Task.h"
#include "sdk/crosspromo/AdQueue.h"
#include "sdk/crosspromo/AdUnit.h"

namespace Quorvane::CrossPromo {

class CrossPromoService;

class EmbeddedSquare : public IAd, public std::enable_shared_from_this<EmbeddedSquare> {
public:
    using HideHandler = std::function<void(EmbeddedSquare&)>;

    EmbeddedSquare(std::string assetUrl, bool isVideo, DisplayedAdInfo info,
                   std::weak_ptr<CrossPromoService> service);

    std::string assetUrl;  // local path of the video file
    bool isVideo = true;
    DisplayedAdInfo currentlyDisplayedAdInfo;
    // The show reports the impression by itself.
    bool AutoExecuteImpression = true;
    // At the end of a video, show the next ready one.
    bool AutoDisplayNextCreation = true;
    // When not moving on by itself, loop the video.
    bool LoopCreationInManualMode = true;

    rt::Event<>& Shown() override { return shown_; }
    rt::Event<>& Hidden() override { return hidden_; }
    rt::Event<>& ShowFailed() override { return showFailed_; }
    rt::Event<>& Clicked() override { return clicked_; }

    // Starts the square in the texture on the host object; any thread (the
    // player work runs on the main thread).
    void Show(std::shared_ptr<engine::RenderTexture> targetTexture, engine::Object* host,
              HideHandler hideElementDisplayingAdHandler);
    // Not supported: a square needs a texture and a host object.
    void Show() override;
    // The next ready creation of the same placement, or hides.
    void Next();
    void Click() override;
    void Hide() override;
    void Destroy() override { Hide(); }
    // One impression per call, when the show does not report it itself.
    void Impress() override;

    bool IsDestroyed() const { return isDestroyed_.load(); }
    bool ClickInProgress() const;
    // The player on the host object while the square shows.
    engine::VideoPlayer* Player() const { return videoPlayer_.Get(); }
    const std::shared_ptr<engine::RenderTexture>& TargetTexture() const { return targetTexture_; }

private:
    bool CheckUsable() const;
    void RunOnMain(std::function<void(EmbeddedSquare&)> work);
    void InnerShow();
    void OnLoopPointReached();
    void HandleClickBehaviour();

    std::weak_ptr<CrossPromoService> service_;
    std::atomic<bool> isDestroyed_{false};
    engine::Ref<engine::VideoPlayer> videoPlayer_;
    engine::Ref<engine::Object> host_;
    std::shared_ptr<engine::RenderTexture> targetTexture_;
    HideHandler hideElementDisplayingAd_;
    rt::Subscription loopPoint_;
    mutable std::mutex clickLock_;
    std::optional<rt::Task<void>> currentClickTask_;
    bool clickStarting_ = false;
    rt::Event<> shown_, hidden_, showFailed_, clicked_;
};

// Hands out squares from the placement queues; it keeps no table of them.
class EmbeddedSquareController : public AdUnitControllerBase {
public:
    using AdUnitControllerBase::AdUnitControllerBase;
    AdUnit SupportedAdUnit() const override { return AdUnit::EmbeddedSquare; }
    bool RequiresHostContent() const override { return false; }
    std::shared_ptr<IAd> GetAdForPlacement(const std::string& placement) override;
};

}  // namespace Quorvane::CrossPromo
