/*
 * Renders UI and sprites with the software renderer on a 200 x 200 target and probes single pixels
 * for the expected colours. SetUp builds a camera with a black background and a canvas; each test
 * adds elements, steps a frame to draw them, then reads pixels back through At. Probes sit a few
 * pixels inside or outside an edge, so they test placement without depending on how the edge
 * itself is drawn.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/HeadlessWorld.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screen.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Presentation.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

using namespace engine;

namespace {

// Compares each channel separately and leaves alpha out. The default tolerance is about 7 steps of
// an 8-bit channel.
bool Near(Color a, Color b, float tol = 0.03f) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

class UiRender : public ::testing::Test {
protected:
    void SetUp() override {
        Screen::SetSize(200, 200);
        renderer = Renderer::Software(200, 200);
        // A fatal failure here makes the framework skip the test body, so no test runs without a
        // renderer.
        ASSERT_NE(renderer, nullptr);
        presentation = std::make_unique<Presentation>(hw.GetWorld(), renderer.get());
        auto& cam = hw.GetWorld().CreateObject("Camera");
        auto* c = cam.AddComponent<Camera>();
        c->backgroundColor = Color::Black();
        cam.GetTransform().SetPosition({0, 0, -10});
        auto& co = CreateUiObject("Canvas");
        canvas = co.AddComponent<Canvas>();
    }
    void TearDown() override {
        // The presentation holds a plain pointer to the renderer, so it is released first.
        presentation.reset();
        Screen::Reset();
    }
    // Pixel rows count from the top of the output.
    Color At(int x, int yFromBottom) { return renderer->ReadPixel(x, 199 - yFromBottom); }
    engine::Object& Panel(const char* name, glm::vec2 at, glm::vec2 size, Color color) {
        auto& o = CreateUiObject(name, &canvas->GetTransform());
        auto* rt = o.GetComponent<RectTransform>();
        // Zero anchors and pivot make `at` the lower-left corner in pixels from the canvas corner,
        // matching the coordinates At takes.
        rt->anchorMin = rt->anchorMax = rt->pivot = glm::vec2(0);
        rt->sizeDelta = size;
        rt->SetAnchoredPosition(at);
        o.AddComponent<Image>()->color = color;
        return o;
    }

    HeadlessWorld hw;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<Presentation> presentation;
    Canvas* canvas = nullptr;
};

TEST_F(UiRender, ImagesTextAndSpritesShowWhereTheyBelong) {
    // A world sprite under the UI: a red square at the centre.
    auto& s = hw.GetWorld().CreateObject("Square");
    s.AddComponent<SpriteRenderer>()->sprite = Sprite::MakeRectangle({1, 1}, Color::Red());

    Panel("Green", {10, 10}, {60, 40}, Color::Green());
    auto* half = Panel("Half", {10, 150}, {100, 20}, Color::Blue()).GetComponent<Image>();
    half->type = Image::Type::Filled;
    half->fillMethod = Image::FillMethod::Horizontal;
    half->fillAmount = 0.5f;
    auto& faded = Panel("Faded", {150, 10}, {40, 40}, Color::White());
    // The group's alpha has to reach the image on the same object: white at 0.5 over black reads
    // as mid grey below.
    faded.AddComponent<CanvasGroup>()->alpha = 0.5f;

    auto& label = CreateUiObject("Label", &canvas->GetTransform());
    auto* rt = label.GetComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = rt->pivot = glm::vec2(0);
    rt->sizeDelta = {120, 30};
    rt->SetAnchoredPosition({40, 90});
    auto* text = label.AddComponent<Text>();
    text->text = "HHHH";
    text->fontSize = 20;
    text->alignment = TextAnchor::MiddleCenter;
    hw.Step();

    // This point also lies in the label's box, but the four centred letters leave the gap between
    // the second and third H there, so the sprite shows through. An odd number of letters would
    // put a glyph near it.
    EXPECT_TRUE(Near(At(100, 100), Color::Red())) << "sprite at the centre";
    EXPECT_TRUE(Near(At(12, 12), Color::Green()));
    // The panel covers x 10 to 70 and y 10 to 50, so this point is just inside its far corner and
    // (72, 52) just outside.
    EXPECT_TRUE(Near(At(68, 48), Color::Green()));
    EXPECT_TRUE(Near(At(72, 52), Color::Black()));
    // The image spans x 10 to 110; a fill of 0.5 stops at 60, between the two probes at 55 and 65.
    EXPECT_TRUE(Near(At(55, 160), Color::Blue())) << "inside the filled half";
    EXPECT_TRUE(Near(At(65, 160), Color::Black())) << "beyond the filled half";
    EXPECT_TRUE(Near(At(170, 30), Color(0.5f, 0.5f, 0.5f))) << "half alpha over black";

    // White glyph pixels inside the label's box, over the red sprite's band.
    int bright = 0;
    // The loops cover exactly the label's 120 x 30 box. Requiring all three channels to be high
    // keeps the red sprite and black background out of the count.
    for (int y = 90; y < 120; ++y)
        for (int x = 40; x < 160; ++x) {
            Color c = At(x, y);
            if (c.r > 0.8f && c.g > 0.8f && c.b > 0.8f) ++bright;
        }
    EXPECT_GT(bright, 40);
    EXPECT_TRUE(text->HasCharacter(U'H'));
}

TEST_F(UiRender, RadialFillCoversTheSweptPart) {
    auto* img = Panel("Radial", {50, 50}, {100, 100}, Color::White()).GetComponent<Image>();
    img->type = Image::Type::Filled;
    img->fillMethod = Image::FillMethod::Radial360;
    img->fillOrigin = 2;  // from the top
    img->fillClockwise = true;
    img->fillAmount = 0.25f;  // the top-right quarter
    hw.Step();
    EXPECT_TRUE(Near(At(130, 130), Color::White()));
    // The sweep starts at the top of the square, whose centre is (100, 100). A counter-clockwise
    // fill would light this top-left quarter first, so the probe also checks the direction.
    EXPECT_TRUE(Near(At(70, 130), Color::Black()));
    EXPECT_TRUE(Near(At(130, 70), Color::Black()));
    img->fillAmount = 0.75f;  // all but the top-left quarter
    hw.Step();
    // Three quarters clockwise from the top runs through the right and bottom and ends at the
    // left, so the lower-left quarter is now covered.
    EXPECT_TRUE(Near(At(70, 70), Color::White()));
    EXPECT_TRUE(Near(At(70, 130), Color::Black()));
}

}  // namespace
