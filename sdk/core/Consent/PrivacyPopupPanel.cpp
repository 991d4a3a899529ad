/*
 * Draws the privacy popup as a modal panel and reports its acceptance once. Install registers a
 * presenter that moves each request to the main thread, where Show builds a canvas with backdrop,
 * texts and buttons in the current world. The link buttons open their address if it passes
 * IsOpenableUrl and leave the panel up. Accept restores the time scale, destroys the panel and
 * then calls the closed callback.
 */
#include "sdk/core/Consent/PrivacyPopupPanel.h"

#include <memory>

#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/platform/Application.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "sdk/core/Log.h"
#include "sdk/core/Threading/ThreadUtility.h"

namespace Quorvane::Privacy {

namespace {
using engine::Color;

constexpr Color kBackdrop{0.02f, 0.03f, 0.06f, 0.72f};
constexpr Color kPanel{0.96f, 0.95f, 0.92f};
constexpr Color kInk{0.11f, 0.12f, 0.16f};
constexpr Color kLink{0.12f, 0.36f, 0.78f};
constexpr Color kLinkPlate{0.88f, 0.91f, 0.97f};
constexpr Color kAccept{0.16f, 0.55f, 0.33f};
constexpr Color kAcceptText{1, 1, 1};

// An element placed by its centre, in units of the panel (pivot centre).
engine::Object& Element(const char* name, engine::Transform& parent, glm::vec2 centre,
                        glm::vec2 size) {
    auto& o = engine::CreateUiObject(name, &parent);
    auto* rt = o.GetComponent<engine::RectTransform>();
    // With anchors and pivot all in the middle, the position is the offset between the two
    // centres. The title at 225 with height 60 spans 195 to 255, inside the panel's upper edge at
    // 280.
    rt->anchorMin = rt->anchorMax = rt->pivot = glm::vec2(0.5f);
    rt->sizeDelta = size;
    rt->SetAnchoredPosition(centre);
    return o;
}

void Stretch(engine::Object& o) {
    auto* rt = o.GetComponent<engine::RectTransform>();
    // Anchors on opposite corners with no extra size make the element follow its parent's size.
    rt->anchorMin = glm::vec2(0);
    rt->anchorMax = glm::vec2(1);
    rt->sizeDelta = glm::vec2(0);
    rt->SetAnchoredPosition(glm::vec2(0));
}

engine::Text& Label(engine::Object& o, const std::string& text, int size, Color color,
                    engine::TextAnchor align) {
    auto* t = o.AddComponent<engine::Text>();
    t->SetText(text);
    t->SetFontSize(size);
    t->SetAlignment(align);
    t->color = color;
    // Lets a click on the words go through to the button's plate or the panel behind them.
    t->raycastTarget = false;
    return *t;
}

engine::Button& ButtonWith(const char* name, engine::Transform& parent, glm::vec2 centre,
                           glm::vec2 size, Color plate, const std::string& text, int fontSize,
                           Color ink) {
    auto& o = Element(name, parent, centre, size);
    o.AddComponent<engine::Image>()->color = plate;
    auto* b = o.AddComponent<engine::Button>();
    auto& label = engine::CreateUiObject("Label", &o.GetTransform());
    Stretch(label);
    Label(label, text, fontSize, ink, engine::TextAnchor::MiddleCenter);
    return *b;
}

void OpenLink(const std::string& url) {
    if (!PrivacyPopupPanel::IsOpenableUrl(url)) {
        Log::WarningFormat("PrivacyPopupPanel refused to open '{0}': not a web address.", url);
        return;
    }
    engine::Application::OpenURL(url);
}
}  // namespace

bool PrivacyPopupPanel::IsOpenableUrl(const std::string& url) {
    auto starts = [&](const char* p) { return url.rfind(p, 0) == 0; };
    if (!starts("https://") && !starts("http://")) return false;
    // Unsigned matters: as signed values, bytes above 0x7F would be negative and count as control
    // characters.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F) return false;
    return true;
}

engine::Object* PrivacyPopupPanel::Show(const android::PrivacyPopupRequest& request,
                                        std::function<void()> closed) {
    engine::World* world = engine::World::Current();
    // Null tells the caller that nothing was shown; closed is not called then.
    if (!world) return nullptr;
    // Buttons get no clicks without an event system. One made here is not a child of the panel, so
    // it stays when the panel goes.
    if (!world->FindObjectOfType<engine::EventSystem>()) {
        auto& es = world->CreateObject("EventSystem");
        es.AddComponent<engine::EventSystem>();
    }
    auto& root = engine::CreateUiObject(ObjectName);
    auto* canvas = root.AddComponent<engine::Canvas>();
    canvas->uiScaleMode = engine::ScaleMode::ScaleWithScreenSize;
    // Sizes below are in these units: on a 1080 by 1920 screen the scale is 2, and the 460 by 560
    // panel covers 920 by 1120 pixels.
    canvas->referenceResolution = {540, 960};
    canvas->matchWidthOrHeight = 0.5f;
    canvas->sortingOrder = 32000;  // over every other canvas

    // The backdrop takes every click that misses the panel: the popup is modal.
    auto& backdrop = engine::CreateUiObject("Backdrop", &root.GetTransform());
    Stretch(backdrop);
    backdrop.AddComponent<engine::Image>()->color = kBackdrop;

    auto& panel = Element("Panel", root.GetTransform(), {0, 0}, {460, 560});
    panel.AddComponent<engine::Image>()->color = kPanel;
    auto& pt = panel.GetTransform();
    Label(Element("Title", pt, {0, 225}, {400, 60}), request.title, 30, kInk,
          engine::TextAnchor::MiddleCenter);
    Label(Element("Content", pt, {0, 85}, {400, 200}), request.content, 20, kInk,
          engine::TextAnchor::MiddleCenter);

    auto& terms = ButtonWith("TermsOfService", pt, {-105, -70}, {200, 56}, kLinkPlate,
                             request.termsLabel, 19, kLink);
    auto& privacy = ButtonWith("PrivacyPolicy", pt, {105, -70}, {200, 56}, kLinkPlate,
                               request.privacyLabel, 19, kLink);
    auto& accept = ButtonWith("Accept", pt, {0, -200}, {410, 80}, kAccept, request.acknowledgeLabel,
                              24, kAcceptText);
    // The addresses are copied into the listeners because the request is only borrowed for this
    // call, while clicks come later.
    terms.onClick.AddListener([url = request.termsUrl] { OpenLink(url); });
    privacy.onClick.AddListener([url = request.privacyUrl] { OpenLink(url); });

    // Read before the pause sets it to 0, or accepting would restore 0 and leave the game stopped.
    const float previousScale = engine::Time::TimeScale();
    if (request.pauseGame) engine::Time::SetTimeScale(0);
    // Shared, so that copies of the listener empty the same callback and it cannot run twice.
    auto once = std::make_shared<std::function<void()>>(std::move(closed));
    engine::Ref<engine::Object> self(root);
    const bool pause = request.pauseGame;
    accept.onClick.AddListener([once, self, pause, previousScale] {
        if (!*once) return;
        // Moved to a local first, so the callback outlives the listener, which may go with the
        // panel.
        auto done = std::move(*once);
        *once = nullptr;
        if (pause) engine::Time::SetTimeScale(previousScale);
        if (engine::Object* o = self.Get()) o->GetWorld().Destroy(*o);
        // Runs last, so the callback finds the time scale restored and the panel already given up
        // for destruction.
        done();
    });
    return &root;
}

void PrivacyPopupPanel::Install() {
    android::Device::SetPrivacyPopupPresenter([](const android::PrivacyPopupRequest& request,
                                                 std::function<void()> closed) {
        // Captures copies, since the main thread may run this after the presenter has returned.
        Threading::ThreadUtility::ExecuteOnMainThread([request, closed] { Show(request, closed); });
    });
}

void PrivacyPopupPanel::Uninstall() {
    android::Device::SetPrivacyPopupPresenter(nullptr);
}

}  // namespace Quorvane::Privacy
