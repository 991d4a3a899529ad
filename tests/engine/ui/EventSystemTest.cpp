#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/ScrollRect.h"

using namespace engine;
using uitest::UiFixture;
using Log = std::vector<std::string>;

namespace {

class EventOrder : public UiFixture {};

TEST_F(EventOrder, ClickDragAndThresholdSequences) {
    auto& box = Box("A", {100, 100}, {200, 200});
    Record(box);
    struct Case {
        const char* name;
        glm::vec2 to;  // where the pointer is released after moving from (150, 150)
        int id;
        Log expected;
    };
    std::vector<Case> cases = {
        {"still click", {150, 150}, -1, {"A:down", "A:potential", "A:up", "A:click"}},
        {"under the threshold", {155, 152}, -1, {"A:down", "A:potential", "A:up", "A:click"}},
        // Pressed and dragged by the same object: the click still comes after the drag.
        {"drag inside",
         {190, 150},
         -1,
         {"A:down", "A:potential", "A:begin", "A:drag", "A:drag", "A:drag", "A:drag", "A:up",
          "A:click", "A:end"}},
        // Released outside: no click, but the drag ends.
        {"drag out",
         {450, 150},
         0,
         {"A:down", "A:potential", "A:begin", "A:drag", "A:drag", "A:drag", "A:drag", "A:up",
          "A:end"}},
    };
    for (auto& c : cases) {
        log.clear();
        Drag({150, 150}, c.to, 4, c.id);
        EXPECT_EQ(log, c.expected) << c.name;
    }
}

TEST_F(EventOrder, PressAndReleaseInOneFrameStillClick) {
    Record(Box("A", {0, 0}, {100, 100}));
    input.QueuePointer(-1, PointerPhase::Down, {50, 50});
    input.QueuePointer(-1, PointerPhase::Up, {50, 50});
    hw.Step();
    EXPECT_EQ(log, (Log{"A:down", "A:potential", "A:up", "A:click"}));
}

TEST_F(EventOrder, ReleaseOverAnotherObjectIsNoClick) {
    auto& a = CreateUiObject("A", &canvas->GetTransform());
    a.AddComponent<Image>();
    a.GetComponent<RectTransform>()->SetAnchoredPosition({-100, 0});
    a.AddComponent<uitest::ClickRecorder>()->log = &log;
    auto& b = CreateUiObject("B", &canvas->GetTransform());
    b.AddComponent<Image>();
    b.GetComponent<RectTransform>()->SetAnchoredPosition({100, 0});
    b.AddComponent<uitest::ClickRecorder>()->log = &log;
    // Centred 100 x 100 boxes: A around (170, 480), B around (370, 480).
    Drag({170, 480}, {370, 480});
    EXPECT_EQ(log, (Log{"A:down", "A:up"}));
}

TEST_F(EventOrder, DragTakenByScrollViewCancelsTheButtonsClick) {
    auto& view = Box("View", {0, 0}, {540, 400});
    auto* scroll = view.AddComponent<ScrollRect>();
    auto& content = Box("Content", {0, 0}, {540, 1200}, &view.GetTransform());
    scroll->content = Ref<RectTransform>(content.GetComponent<RectTransform>());
    scroll->horizontal = false;
    scroll->inertia = false;
    auto& item = Box("Item", {100, 250}, {200, 80}, &content.GetTransform());
    auto* button = item.AddComponent<Button>();
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    item.AddComponent<uitest::ClickRecorder>()->log = &log;

    Click({150, 290});
    EXPECT_EQ(clicks, 1);
    log.clear();

    // The content (1200 tall in a 400 view, bottoms aligned) scrolls down,
    // counted from where the drag began: the first move, 50 below the press.
    Drag({150, 290}, {150, 90});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(log, (Log{"Item:down", "Item:up"}));  // up at drag start, no click
    EXPECT_FLOAT_EQ(content.GetComponent<RectTransform>()->AnchoredPosition().y, -150);
    EXPECT_FALSE(scroll->IsDragging());
}

TEST_F(UiFixture, TopmostTargetWinsAndCanvasGroupsBlock) {
    auto& under = Box("Under", {0, 0}, {300, 300});
    auto& over = Box("Over", {100, 100}, {300, 300});
    Record(under);
    Record(over);
    auto top = [&](glm::vec2 p) {
        auto hits = events->RaycastAll(p);
        return hits.empty() ? std::string("-") : hits.front().GetObject()->Name();
    };
    hw.Step();
    EXPECT_EQ(top({50, 50}), "Under");
    EXPECT_EQ(top({200, 200}), "Over");  // later sibling is drawn, and hit, on top
    EXPECT_EQ(top({450, 450}), "-");

    over.GetTransform().SetAsFirstSibling();
    EXPECT_EQ(top({200, 200}), "Under");
    over.GetTransform().SetAsLastSibling();

    auto* group = over.AddComponent<CanvasGroup>();
    group->blocksRaycasts = false;
    EXPECT_EQ(top({200, 200}), "Under");
    group->blocksRaycasts = true;
    over.GetComponent<Image>()->raycastTarget = false;
    EXPECT_EQ(top({200, 200}), "Under");
    over.GetComponent<Image>()->raycastTarget = true;
    over.SetActive(false);
    EXPECT_EQ(top({200, 200}), "Under");
    over.SetActive(true);

    // A group on the canvas blocks everything under it; a child group that
    // ignores its parents decides for its own subtree.
    auto* all = canvas->GetObject().AddComponent<CanvasGroup>();
    all->blocksRaycasts = false;
    EXPECT_EQ(top({200, 200}), "-");
    group->ignoreParentGroups = true;
    EXPECT_EQ(top({200, 200}), "Over");
    EXPECT_EQ(top({50, 50}), "-");

    // A canvas with a higher sorting order lies on top, whatever the order made.
    all->blocksRaycasts = true;
    auto& c2 = CreateUiObject("Canvas2");
    c2.AddComponent<Canvas>()->sortingOrder = -1;
    auto& low = Box("Low", {0, 0}, {540, 960}, &c2.GetTransform());
    Record(low);
    EXPECT_EQ(top({200, 200}), "Over");
    c2.GetComponent<Canvas>()->sortingOrder = 5;
    EXPECT_EQ(top({200, 200}), "Low");

    log.clear();
    Click({200, 200});
    EXPECT_EQ(log, (Log{"Low:down", "Low:potential", "Low:up", "Low:click"}));
}

TEST_F(UiFixture, WorldSpaceCanvasIsHitThroughTheCamera) {
    auto& camObj = hw.GetWorld().CreateObject("Camera");
    camObj.AddComponent<Camera>()->orthographicSize = 5;  // 96 pixels per unit on 960
    camObj.GetTransform().SetPosition({1, 0, -10});
    auto& wc = CreateUiObject("World Canvas");
    wc.AddComponent<Canvas>()->renderMode = RenderMode::WorldSpace;
    wc.GetComponent<RectTransform>()->sizeDelta = {2, 2};  // world units
    wc.GetTransform().SetPosition({3, 1, 0});
    auto& sign = CreateUiObject("Sign", &wc.GetTransform());
    auto* rt = sign.GetComponent<RectTransform>();
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({1, 1});
    rt->SetSizeDelta({0, 0});
    sign.AddComponent<Image>();
    Record(sign);
    hw.Step();
    // World (3, 1) is 2 units right of and 1 above the camera: pixel (462, 576).
    auto hits = events->RaycastAll({462, 576});
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits.front().GetObject()->Name(), "Sign");
    EXPECT_EQ(hits.front().eventCamera, camObj.GetComponent<Camera>());
    EXPECT_TRUE(events->RaycastAll({462 + 110, 576}).empty());
    Click({462, 576});
    EXPECT_EQ(log, (Log{"Sign:down", "Sign:potential", "Sign:up", "Sign:click"}));

    // The screen-space canvas lies on top of it.
    Box("Overlay", {400, 500}, {140, 140});
    EXPECT_EQ(events->RaycastAll({462, 576}).front().GetObject()->Name(), "Overlay");
}

TEST_F(UiFixture, ButtonClicksOnlyWhileInteractable) {
    auto& o = Box("Button", {50, 50}, {100, 40});
    auto* button = o.AddComponent<Button>();
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    Click({60, 60});
    EXPECT_EQ(clicks, 1);

    button->SetInteractable(false);
    Click({60, 60});
    EXPECT_EQ(clicks, 1);
    button->SetInteractable(true);

    auto* group = canvas->GetObject().AddComponent<CanvasGroup>();
    group->interactable = false;
    Click({60, 60});
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button->IsInteractable());
    group->interactable = true;

    button->SetEnabled(false);
    Click({60, 60});
    EXPECT_EQ(clicks, 1);
    button->SetEnabled(true);

    // A finger clicks like the mouse.
    Click({60, 60}, 0);
    EXPECT_EQ(clicks, 2);
    // Pressed, the target graphic takes the pressed tint; released, normal again.
    Pointer(PointerPhase::Down, {60, 60});
    EXPECT_EQ(o.GetComponent<Image>()->TintColor(), button->colors.pressedColor);
    Pointer(PointerPhase::Up, {60, 60});
    EXPECT_EQ(o.GetComponent<Image>()->TintColor(), button->colors.normalColor);
}

TEST_F(UiFixture, HandlerDestroyingItsObjectMidSequenceIsSafe) {
    auto& o = Box("Doomed", {0, 0}, {100, 100});
    auto* button = o.AddComponent<Button>();
    int clicks = 0;
    button->onClick.AddListener([&] {
        ++clicks;
        engine::DestroyImmediate(o);
    });
    Drag({50, 50}, {52, 50}, 1);
    EXPECT_EQ(clicks, 1);
    Click({50, 50});
    EXPECT_EQ(clicks, 1);
}

}  // namespace
