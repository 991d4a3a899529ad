/*
 * Plays promoted videos on a player component of a host object. Show stores the target, host and
 * hide handler, then InnerShow sets up the player on the main thread; the end of a video leads
 * from OnLoopPointReached to Next, Hide or plain looping. Next copies another creation into the
 * same object and runs InnerShow again, so the caller keeps one square across many videos. Hide is
 * final: it sets isDestroyed_, which later calls check through CheckUsable. The service is held
 * weakly and locked for each use, and clickLock_ guards the click state.
 */
#include "sdk/crosspromo/EmbeddedSquare.h"

#include "engine/core/World.h"
#include "runtime/core/Exceptions.h"
#include "runtime/core/Executor.h"
#include "sdk/core/Exceptions.h"
#include "sdk/core/Log.h"
#include "sdk/core/Threading/ThreadUtility.h"
#include "sdk/crosspromo/CrossPromoService.h"

namespace Quorvane::CrossPromo {

using Threading::ThreadUtility;

EmbeddedSquare::EmbeddedSquare(std::string url, bool video, DisplayedAdInfo info,
                               std::weak_ptr<CrossPromoService> service)
    : assetUrl(std::move(url)),
      isVideo(video),
      currentlyDisplayedAdInfo(std::move(info)),
      service_(std::move(service)) {}

bool EmbeddedSquare::CheckUsable() const {
    if (!isDestroyed_.load()) return true;
    Exceptions::Throw(rt::InvalidOperationException(
        "This ad is disposed and should no longer be used. Request new ad through the service."));
    return false;
}

// Runs the work at once on the main thread, otherwise queues it with a weak reference, so a square
// freed in the meantime is skipped. The square has to be owned by a shared_ptr, or the weak
// reference is empty and queued work does nothing.
void EmbeddedSquare::RunOnMain(std::function<void(EmbeddedSquare&)> work) {
    if (ThreadUtility::IsMainThread()) {
        work(*this);
        return;
    }
    std::weak_ptr<EmbeddedSquare> weak = weak_from_this();
    ThreadUtility::ExecuteOnMainThread([weak, work = std::move(work)] {
        if (auto self = weak.lock()) work(*self);
    });
}

void EmbeddedSquare::Show() {
    Exceptions::Throw(rt::NotSupportedException(
        "An embedded square cannot be shown without a target. Use EmbeddedSquare.Show with a "
        "target texture and a host object."));
}

void EmbeddedSquare::Show(std::shared_ptr<engine::RenderTexture> targetTexture, engine::Object* host,
                          HideHandler hideElementDisplayingAdHandler) {
    if (!CheckUsable()) {
        showFailed_.Raise();
        return;
    }
    if (!hideElementDisplayingAdHandler) {
        Exceptions::Throw(rt::ArgumentNullException("hideElementDisplayingAdHandler"));
        return;
    }
    if (!host) {
        Exceptions::Throw(rt::ArgumentNullException("host"));
        return;
    }
    if (!targetTexture) {
        Exceptions::Throw(rt::ArgumentNullException("targetTexture"));
        return;
    }
    // InnerShow reads these members, so they have to be set before the work is handed over.
    hideElementDisplayingAd_ = std::move(hideElementDisplayingAdHandler);
    host_ = engine::Ref<engine::Object>(host);
    targetTexture_ = std::move(targetTexture);
    RunOnMain([](EmbeddedSquare& s) { s.InnerShow(); });
}

void EmbeddedSquare::InnerShow() {
    // Hide may have run between Show and this queued work; without the check a hidden square would
    // get a new player.
    if (isDestroyed_.load()) return;
    engine::Object* host = host_.Get();
    if (!host) {
        // The caller's object went away before the show reached the main thread.
        Log::Error("[CP] Embedded square cannot be shown: its host object is gone.");
        showFailed_.Raise();
        return;
    }
    engine::VideoPlayer* player = videoPlayer_.Get();
    if (!player) {
        player = host->AddComponent<engine::VideoPlayer>();
        videoPlayer_ = engine::Ref<engine::VideoPlayer>(player);
    }
    player->SetSource(engine::VideoSource::Url);
    player->SetRenderMode(engine::VideoRenderMode::RenderTexture);
    player->SetTargetTexture(targetTexture_);
    player->SetAudioOutputMode(engine::VideoAudioOutputMode::None);
    // A reused player may still carry the last subscription, for instance after a click led to
    // Next in mid-video. Keeping it would call OnLoopPointReached twice for one end and skip a
    // creation.
    player->LoopPointReached.Unsubscribe(loopPoint_);
    std::weak_ptr<EmbeddedSquare> weak = weak_from_this();
    loopPoint_ = player->LoopPointReached.Subscribe([weak](engine::VideoPlayer&) {
        if (auto self = weak.lock()) self->OnLoopPointReached();
    });
    // The defaults give !true && true = false, so the video ends and Next takes over. Only false
    // with true loops; false with false plays once and hides.
    player->SetIsLooping(!AutoDisplayNextCreation && LoopCreationInManualMode);
    player->SetUrl(assetUrl);

    shown_.Raise();
    Log::Info("[CP] Show embedded square with promoted app id " +
              currentlyDisplayedAdInfo.promotedAppId + ".");
    if (AutoExecuteImpression)
        if (auto service = service_.lock())
            service->ExecuteImpression(AdUnit::EmbeddedSquare, currentlyDisplayedAdInfo);
}

// Acts on the first end only, since it unsubscribes at once and InnerShow subscribes again for the
// next video. In loop mode neither branch runs and the player repeats by itself.
void EmbeddedSquare::OnLoopPointReached() {
    if (engine::VideoPlayer* player = videoPlayer_.Get()) player->LoopPointReached.Unsubscribe(loopPoint_);
    loopPoint_ = {};
    if (AutoDisplayNextCreation)
        Next();
    else if (!LoopCreationInManualMode)
        Hide();
}

void EmbeddedSquare::Next() {
    if (!CheckUsable()) {
        showFailed_.Raise();
        return;
    }
    std::shared_ptr<EmbeddedSquare> next;
    if (auto service = service_.lock())
        next = std::dynamic_pointer_cast<EmbeddedSquare>(
            service->GetAd(AdUnit::EmbeddedSquare, currentlyDisplayedAdInfo.placementIdentifier));
    if (!next) {
        Hide();
        return;
    }
    // Only the creation is taken over; host, texture, player and event subscribers stay those of
    // this square.
    assetUrl = next->assetUrl;
    isVideo = next->isVideo;
    currentlyDisplayedAdInfo = next->currentlyDisplayedAdInfo;
    RunOnMain([](EmbeddedSquare& s) { s.InnerShow(); });
}

bool EmbeddedSquare::ClickInProgress() const {
    std::lock_guard lock(clickLock_);
    return clickStarting_ || currentClickTask_.has_value();
}

// Starts the click chain without waiting for it, so Clicked is raised whatever the outcome. A
// second click while one is starting or running returns without an event. Exceptions are logged
// and do not reach the caller.
void EmbeddedSquare::Click() {
    try {
        if (!CheckUsable()) return;
        {
            std::lock_guard lock(clickLock_);
            if (clickStarting_ || currentClickTask_) return;
            clickStarting_ = true;
        }
        auto service = service_.lock();
        if (service) {
            rt::Task<void> task =
                service->ExecuteClickAsync(AdUnit::EmbeddedSquare, currentlyDisplayedAdInfo);
            {
                // The task is stored before OnCompleted is called, because the inline executor may
                // run the callback at once and a later store would leave a finished task that
                // blocks further clicks. The lock is released first, as the callback takes the
                // same non-recursive mutex.
                std::lock_guard lock(clickLock_);
                currentClickTask_ = task;
                clickStarting_ = false;
            }
            // Cleared where the chain completes, without anyone waiting on it.
            std::weak_ptr<EmbeddedSquare> weak = weak_from_this();
            task.OnCompleted(
                [weak] {
                    if (auto self = weak.lock()) {
                        std::lock_guard lock(self->clickLock_);
                        self->currentClickTask_.reset();
                    }
                },
                rt::InlineExecutor::Instance());
        } else {
            std::lock_guard lock(clickLock_);
            clickStarting_ = false;
        }
        clicked_.Raise();
        HandleClickBehaviour();
    } catch (const std::exception& e) {
        {
            std::lock_guard lock(clickLock_);
            clickStarting_ = false;
        }
        Log::ErrorFormat("[CP] Exception during click.\n{0}", std::string(e.what()));
    }
}

// Falls back to ShowNextVideo without a service or config node; with the service gone, Next finds
// no ad and hides the square.
void EmbeddedSquare::HandleClickBehaviour() {
    auto service = service_.lock();
    auto node = service ? service->ConfigNodeOrNull() : nullptr;
    const EmbeddedSquareBehaviourOnClick behaviour =
        node ? node->embeddedSquareConfiguration.behaviourOnClick
             : EmbeddedSquareBehaviourOnClick::ShowNextVideo;
    switch (behaviour) {
        case EmbeddedSquareBehaviourOnClick::DoNothing: return;
        case EmbeddedSquareBehaviourOnClick::Hide: Hide(); return;
        case EmbeddedSquareBehaviourOnClick::ShowNextVideo: Next(); return;
    }
    Exceptions::Throw(rt::ArgumentOutOfRangeException(
        "behaviourOnClick", std::to_string(int32_t(behaviour)),
        "Unknown embedded square click behaviour."));
}

void EmbeddedSquare::Hide() {
    if (!CheckUsable()) return;
    // Set before the work is queued, so later calls are turned away and a pending InnerShow gives
    // up.
    isDestroyed_.store(true);
    RunOnMain([](EmbeddedSquare& s) {
        if (engine::VideoPlayer* player = s.videoPlayer_.Get()) {
            player->LoopPointReached.Unsubscribe(s.loopPoint_);
            player->Stop();
            engine::Destroy(*player);
        }
        s.videoPlayer_ = {};
        s.loopPoint_ = {};
        // Moved out and cleared before the call, so the handler runs at most once. It still finds
        // the target texture set, but Player() is already null.
        HideHandler callback = std::move(s.hideElementDisplayingAd_);
        s.hideElementDisplayingAd_ = nullptr;
        if (callback) callback(s);
        s.host_ = {};
        s.targetTexture_.reset();
        s.hidden_.Raise();
        s.hidden_.Clear();
    });
}

void EmbeddedSquare::Impress() {
    if (!CheckUsable() || AutoExecuteImpression) return;
    if (auto service = service_.lock())
        service->ExecuteImpression(AdUnit::EmbeddedSquare, currentlyDisplayedAdInfo);
}

std::shared_ptr<IAd> EmbeddedSquareController::GetAdForPlacement(const std::string& placement) {
    auto ad = NextReady(placement, false, true);
    if (!ad) return nullptr;
    return std::make_shared<EmbeddedSquare>(ad->LocalContentAssetUrl(), true,
                                            ad->ToDisplayedAdInfo(placement), service_->WeakSelf());
}

}  // namespace Quorvane::CrossPromo
