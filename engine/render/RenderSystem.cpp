/*
 * Runs the drawing end of a world's frame and measures what it costs. The begin-frame hook stamps
 * a clock, and the render hook reads it to split the frame into simulation and drawing time, so
 * the first must run before the second. Rendering goes camera by camera, drawables first and then
 * camera layers, and finishes with overlays and the two text displays. Timings go into small rings
 * that the averages read.
 */
#include "engine/render/RenderSystem.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unordered_map>

#include "engine/core/Debug.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/input/InputSystem.h"
#include "engine/platform/AppPlatform.h"
#include "engine/render/Camera.h"
#include "engine/render/Drawable.h"
#include "engine/render/Font.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screen.h"

namespace engine {

namespace {

// Length of both timing rings; at 60 frames a second the averages cover about one second.
constexpr size_t kHistory = 60;
constexpr double kUrlSeconds = 4;
const char* kToggleKey = "<Keyboard>/f3";

// The steady clock never runs backwards, so differences are never negative; a single reading means
// nothing alone.
double NowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Appends until the ring is full, then overwrites the oldest entry. The 61st value lands at index
// 0 and moves pos to 1. Entries are not in time order afterwards, which an average does not mind.
template <class T>
void Record(std::vector<T>& ring, size_t& pos, T value) {
    if (ring.size() < kHistory) {
        ring.push_back(value);
    } else {
        ring[pos] = value;
        pos = (pos + 1) % kHistory;
    }
}

}  // namespace

// The world is kept by reference and used again in the destructor, so it must outlive this system.
// Starting urlCount_ at the present count keeps URLs opened earlier from being shown.
RenderSystem::RenderSystem(World& world, Renderer* renderer) : world_(world), renderer_(renderer) {
    world_.AddSystem(this, 1000);
    world_.Context<SystemOfWorld<RenderSystem>>().system = this;
    urlCount_ = AppPlatform::OpenedURLs().size();
}

RenderSystem::~RenderSystem() {
    world_.RemoveSystem(this);
    auto& slot = world_.Context<SystemOfWorld<RenderSystem>>();
    // A later system on the same world may have taken the slot; then it is left alone.
    if (slot.system == this) slot.system = nullptr;
}

RenderSystem* RenderSystem::Of(const World& world) {
    auto* slot = world.FindContext<SystemOfWorld<RenderSystem>>();
    return slot ? slot->system : nullptr;
}

// Fills one callback and leaves the other null, which is how Render tells the kinds apart. Both
// kinds share one id sequence starting at 1, so RemoveLayer serves either. The stable sort keeps
// equal orders in the order they were added.
int RenderSystem::AddCameraLayer(CameraLayer layer, int order) {
    layers_.push_back({nextLayer_, order, std::move(layer), nullptr});
    std::stable_sort(layers_.begin(), layers_.end(),
                     [](const Layer& a, const Layer& b) { return a.order < b.order; });
    return nextLayer_++;
}

int RenderSystem::AddOverlay(OverlayLayer layer, int order) {
    layers_.push_back({nextLayer_, order, nullptr, std::move(layer)});
    std::stable_sort(layers_.begin(), layers_.end(),
                     [](const Layer& a, const Layer& b) { return a.order < b.order; });
    return nextLayer_++;
}

void RenderSystem::RemoveLayer(int id) {
    layers_.erase(
        std::remove_if(layers_.begin(), layers_.end(), [id](const Layer& l) { return l.id == id; }),
        layers_.end());
}

void RenderSystem::OnBeginFrame() {
    frameStart_ = NowMs();
    // Unscaled time, so slowing or pausing the game does not distort the reading.
    lastFrameMs_ = float(world_.GetTime().unscaledDeltaTime * 1000.0);
    Record(history_, historyPos_, lastFrameMs_);
}

float RenderSystem::SimulationMs() const {
    float sum = 0;
    for (const Cost& c : costs_) sum += c.sim;
    return costs_.empty() ? 0 : sum / float(costs_.size());
}

float RenderSystem::DrawMs() const {
    float sum = 0;
    for (const Cost& c : costs_) sum += c.draw;
    return costs_.empty() ? 0 : sum / float(costs_.size());
}

float RenderSystem::AverageFrameMs() const {
    if (history_.empty()) return 0;
    float sum = 0;
    for (float v : history_) sum += v;
    return sum / float(history_.size());
}

std::string RenderSystem::FrameTimeText() const {
    float ms = AverageFrameMs();
    char buf[96];
    // A 20 ms average prints as 50 fps; with no history yet the rate prints as 0 instead of
    // dividing by zero.
    std::snprintf(buf, sizeof buf, "sim %.2f ms  draw %.2f ms  %.0f fps", double(SimulationMs()),
                  double(DrawMs()), ms > 0 ? 1000.0 / ms : 0.0);
    return buf;
}

void RenderSystem::OnRender() {
    if (InputSystem::Current().WasPressedThisFrame(kToggleKey))
        frameTimeVisible_ = !frameTimeVisible_;
    auto urls = AppPlatform::OpenedURLs();
    // If several URLs were opened since the last frame, only the newest is shown.
    if (urls.size() != urlCount_) {
        urlCount_ = urls.size();
        if (!urls.empty()) {
            url_ = urls.back();
            urlShownAt_ = world_.GetTime().unscaledTime;
        }
    }
    Cost cost;
    double renderStart = NowMs();
    cost.sim = float(renderStart - frameStart_);
    if (renderer_) Render();
    cost.draw = float(NowMs() - renderStart);
    // Recorded after drawing, so the display shows averages up to the previous frame. Headless
    // runs are recorded too.
    Record(costs_, costPos_, cost);
}

void RenderSystem::Render() {
    if (!renderer_) return;
    glm::ivec2 out = renderer_->OutputSize();
    auto cameras = Camera::AllCameras(world_);
    // Only the first camera's background clears the target; without cameras it is black and
    // overlays still draw.
    renderer_->BeginFrame(cameras.empty() ? Color::Black() : cameras.front()->backgroundColor);

    auto drawables = Drawable::ActiveIn(world_);
    // Lower sorting orders first; within one order the farther (larger z)
    // first, then creation order.
    std::stable_sort(drawables.begin(), drawables.end(), [](Drawable* a, Drawable* b) {
        if (a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
        return a->GetTransform().Position().z > b->GetTransform().Position().z;
    });
    lastDrawCount_ = 0;
    for (size_t ci = 0; ci < cameras.size(); ++ci) {
        // Later cameras draw over the earlier ones without clearing.
        Camera& cam = *cameras[ci];
        glm::mat4 toPixels = cam.WorldToPixels(out);
        // Output pixels per world unit: 720 rows at orthographicSize 5 give 72. The floor prevents
        // division by zero.
        float ppu = float(out.y) / (2.f * std::max(cam.orthographicSize, 0.0001f));
        RenderContext ctx{*renderer_, cam, toPixels, ppu};
        for (Drawable* d : drawables) {
            // Layer 3 tests mask bit 8. The layer must be 0 to 31 for the shift to be defined.
            if (!(uint32_t(cam.cullingMask) & (1u << uint32_t(d->GetObject().Layer())))) continue;
            Guarded(&d->GetObject(), [&] { d->Draw(ctx); });
            // Counted per camera, so a drawable seen by two cameras counts twice.
            ++lastDrawCount_;
        }
        // Layer callbacks must not add or remove layers, because layers_ is being iterated here.
        for (auto& l : layers_)
            if (l.camera) Guarded(nullptr, [&] { l.camera(*renderer_, cam, toPixels); });
    }
    for (auto& l : layers_)
        if (l.overlay) Guarded(nullptr, [&] { l.overlay(*renderer_); });
    if (frameTimeVisible_) DrawFrameTime();
    DrawOpenedUrl();
    renderer_->EndFrame();
}

void RenderSystem::DrawFrameTime() {
    auto font = Font::GetDefault();
    if (!font) return;
    TextImage img = renderer_->Text(*font, 16, FrameTimeText());
    if (!img) return;
    renderer_->FillRect({4, 4}, {float(img.width + 8), float(img.height + 4)},
                        Color(0, 0, 0, 0.6f));
    renderer_->DrawText(img, {8, 6}, Color(0.6f, 1, 0.6f, 1));
}

void RenderSystem::DrawOpenedUrl() {
    // The initial -1 means no URL has been shown yet.
    if (urlShownAt_ < 0 || world_.GetTime().unscaledTime - urlShownAt_ > kUrlSeconds) return;
    auto font = Font::GetDefault();
    if (!font) return;
    glm::ivec2 out = renderer_->OutputSize();
    TextImage img = renderer_->Text(*font, 14, "Open URL: " + url_, std::max(out.x - 16, 16));
    if (!img) return;
    float y = float(out.y - img.height - 8);
    renderer_->FillRect({0, y - 4}, {float(out.x), float(img.height + 8)}, Color(0, 0, 0, 0.7f));
    renderer_->DrawText(img, {8, y}, Color::White());
}

}  // namespace engine
