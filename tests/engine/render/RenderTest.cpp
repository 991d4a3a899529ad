/*
 * Draws small scenes with a software renderer and reads single pixels back to see where things
 * landed. The fixture puts a camera into a headless world, and a step of that world updates the
 * scene and renders it, so pixels are read after a step. On the 200 x 200 image one unit is 20
 * pixels, which turns world positions into pixel positions by simple arithmetic. Separate tests
 * cover fonts, image paths, cameras in several worlds and the fitting of the window to a desktop.
 * Screen size, current input and opened URLs are static state, which the tests put back.
 */
#include <gtest/gtest.h>
#include <chrono>

#include <cmath>
#include <cstdlib>

#include "engine/core/HeadlessWorld.h"
#include "engine/core/Transform.h"
#include "engine/input/InputFrameSystem.h"
#include "engine/platform/AppPlatform.h"
#include "engine/render/Camera.h"
#include "engine/render/Font.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screen.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TextMesh.h"
#include "engine/render/Window.h"

using namespace engine;

namespace {

// Compares within a tolerance and leaves alpha out, so it tells what colour is seen and not how
// opaque it is.
bool Near(Color a, Color b, float tol = 0.02f) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

// Pixels of a region brighter than the threshold in every channel.
int BrightPixels(const Renderer& r, int x0, int y0, int x1, int y1, float threshold = 0.7f) {
    int n = 0;
    // The right and lower bounds are excluded: 0 to 120 covers pixels 0 through 119.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            Color c = r.ReadPixel(x, y);
            if (c.r > threshold && c.g > threshold && c.b > threshold) ++n;
        }
    return n;
}

// World point (x, y) lands on pixel (100 + 20x, 100 - 20y) while the camera is centred on the
// origin: y goes up in the world and down in the image. The pixel positions in the tests come from
// this.
class RenderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Screen::SetSize(200, 200);
        renderer = Renderer::Software(200, 200);
        ASSERT_NE(renderer, nullptr);
        system = std::make_unique<RenderSystem>(world.GetWorld(), renderer.get());
        auto& camObj = world.GetWorld().CreateObject("Main Camera");
        camObj.SetTag("MainCamera");
        camera = camObj.AddComponent<Camera>();
        camera->orthographicSize = 5;  // 20 pixels per unit on a 200 pixel screen
        camera->backgroundColor = Color(0, 0, 1, 1);
        camObj.GetTransform().SetPosition({0, 0, -10});
    }
    void TearDown() override {
        // The system was built on the world and the renderer's raw pointer, so it goes first,
        // while both still exist.
        system.reset();
        Screen::Reset();
    }
    // Objects added at the same position are told apart by the order: a higher number is drawn
    // later and covers a lower one.
    SpriteRenderer* AddSprite(const char* name, Sprite* sprite, glm::vec3 at, int order = 0) {
        auto& o = world.GetWorld().CreateObject(name);
        o.GetTransform().SetPosition(at);
        auto* r = o.AddComponent<SpriteRenderer>();
        r->sprite = sprite;
        r->sortingOrder = order;
        return r;
    }

    HeadlessWorld world;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<RenderSystem> system;
    Camera* camera = nullptr;
};

TEST_F(RenderFixture, SpritesAndTextLandWhereTheCameraPutsThem) {
    // Two units wide at x = -2 means pixels 40 to 80 across and 80 to 120 down, so (42, 82) is
    // just inside and (38, 100) just outside.
    AddSprite("box", Sprite::MakeRectangle({2, 2}, Color::Red()), {-2, 0, 0});
    AddSprite("ball", Sprite::MakeCircle(1, Color::Green()), {2, 2, 0});
    auto& label = world.GetWorld().CreateObject("label");
    label.GetTransform().SetPosition({0, -3, 0});
    auto* text = label.AddComponent<TextMesh>();
    text->text = "HHHH";
    text->fontSize = 10;  // one unit (20 px) tall
    world.Step();

    EXPECT_EQ(system->LastDrawCount(), 3u);
    EXPECT_TRUE(Near(renderer->ReadPixel(60, 100), Color::Red()));             // box centre
    EXPECT_TRUE(Near(renderer->ReadPixel(42, 82), Color::Red()));              // inside its corner
    EXPECT_TRUE(Near(renderer->ReadPixel(38, 100), Color::Blue()));            // just outside
    EXPECT_TRUE(Near(renderer->ReadPixel(140, 60), Color::Green()));           // ball centre, y up
    EXPECT_TRUE(Near(renderer->ReadPixel(140 + 14, 60 + 14), Color::Blue()));  // outside the disc
    // The text sits centred on (100, 160) and has white glyph pixels there.
    EXPECT_GT(BrightPixels(*renderer, 70, 150, 130, 170), 30);
    // The label at y = -3 belongs near the bottom, at row 100 + 60 = 160. An image with y upside
    // down would put it around row 40 and fail here.
    EXPECT_EQ(BrightPixels(*renderer, 70, 20, 130, 40), 0);
}

TEST_F(RenderFixture, SortingOrderFlipAndDisabledRenderers) {
    AddSprite("under", Sprite::MakeRectangle({4, 4}, Color::Red()), {0, 0, 0}, 5);
    auto* over = AddSprite("over", Sprite::MakeRectangle({2, 2}, Color::Green()), {0, 0, 0}, 10);
    // A right triangle pointing right; flipped it points left.
    auto* tri = AddSprite("tri", Sprite::MakePolygon({{0, 0}, {2, 1}, {0, 2}}, Color::White()),
                          {-4, 2, 0}, 20);
    world.Step();
    EXPECT_TRUE(Near(renderer->ReadPixel(100, 100), Color::Green()));
    // Pixel 65 is x = -1.75: within the red square, which reaches -2, but beyond the green one,
    // which ends at -1.
    EXPECT_TRUE(Near(renderer->ReadPixel(65, 100), Color::Red()));
    EXPECT_TRUE(Near(renderer->ReadPixel(25, 40), Color::White()));  // (-3.75, 3) right of origin
    EXPECT_TRUE(Near(renderer->ReadPixel(15, 40), Color::Blue()));

    // Disabling the upper sprite uncovers the red one and lowers the draw count from three to two.
    over->SetEnabled(false);
    // The mirror line is the object's own position, x = -4 or pixel 20. The white point thus moves
    // from pixel 25 to pixel 15 and not to the far side of the shape's middle.
    tri->flipX = true;
    world.Step();
    EXPECT_TRUE(Near(renderer->ReadPixel(100, 100), Color::Red()));
    EXPECT_TRUE(Near(renderer->ReadPixel(25, 40), Color::Blue()));
    EXPECT_TRUE(Near(renderer->ReadPixel(15, 40), Color::White()));  // now left of origin
    EXPECT_EQ(system->LastDrawCount(), 2u);
}

TEST_F(RenderFixture, CameraFollowsWithOffsetSmoothingAndBounds) {
    auto& target = world.GetWorld().CreateObject("target");
    camera->followOffset = {1, 0, 0};
    camera->Follow(&target.GetTransform());
    // Follow places the camera at once, without a step: target 0 plus offset 1 in x, with its own
    // z of -10 kept.
    EXPECT_EQ(camera->GetTransform().Position(), glm::vec3(1, 0, -10));  // snaps, keeps z

    camera->followSmoothTime = 0.3f;
    target.GetTransform().SetPosition({10, 0, 0});
    world.Step();
    float x1 = camera->GetTransform().Position().x;
    // The goal is now 10 + 1 = 11. One step must leave the camera strictly between its start at 1
    // and that goal.
    EXPECT_GT(x1, 1);
    EXPECT_LT(x1, 11);
    world.StepSeconds(3);
    EXPECT_NEAR(camera->GetTransform().Position().x, 11, 0.05f);

    // A view 10 x 10 units kept inside x in [-8, 8]: the centre stops at 3.
    camera->useBounds = true;
    // The view reaches 5 units to either side, so the centre may go up to 8 - 5 = 3. The bounds in
    // y are wide enough not to matter.
    camera->boundsMin = {-8, -20};
    camera->boundsMax = {8, 20};
    world.Step();
    EXPECT_FLOAT_EQ(camera->GetTransform().Position().x, 3);
    // Screen and world points round-trip through the camera.
    glm::vec3 s = camera->WorldToScreenPoint({4, 1, 0});
    // The camera is at x = 3, so world x = 4 is one unit or 20 pixels right of the middle, at 120.
    // Here y = 1 also gives 120, as screen points count upward, unlike ReadPixel.
    EXPECT_NEAR(s.x, 120, 1e-3);
    EXPECT_NEAR(s.y, 120, 1e-3);
    // The third value is the distance in front of the camera: 10 from z = -10 reaches the plane z
    // = 0.
    glm::vec3 w = camera->ScreenToWorldPoint({120, 120, 10});
    EXPECT_NEAR(w.x, 4, 1e-4);
    EXPECT_NEAR(w.y, 1, 1e-4);
}

TEST_F(RenderFixture, F3TogglesTheFrameTimeDisplay) {
    InputSystem input;
    InputSystem::SetCurrent(&input);
    // Feeds queued keys into the world's frame. A key queued below therefore takes effect during
    // the next step.
    InputFrameSystem frames(world.GetWorld());
    // On black, bright pixels in the upper left corner can come from the frame time text alone.
    camera->backgroundColor = Color::Black();
    world.Step();
    EXPECT_FALSE(system->FrameTimeVisible());
    EXPECT_EQ(BrightPixels(*renderer, 0, 0, 120, 30, 0.3f), 0);

    input.QueueKey(SDL_SCANCODE_F3, true);
    world.Step();
    EXPECT_TRUE(system->FrameTimeVisible());
    // What frames cost, not the frame cap: a system that spends 4 ms of real
    // time per frame shows in the simulation time.
    struct Busy : ISystem {
        void OnPreUpdate() override {
            auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(4);
            // Spins on the real clock, because the world's own clock is advanced by hand and would
            // not show the time spent.
            while (std::chrono::steady_clock::now() < until) {
            }
        }
    } busy;
    world.GetWorld().AddSystem(&busy);
    world.Step(60);  // the whole averaging window
    // The world holds a plain pointer to this local object, so it is taken out again before the
    // test ends.
    world.GetWorld().RemoveSystem(&busy);
    EXPECT_GE(system->SimulationMs(), 4.0f);
    EXPECT_GT(system->DrawMs(), 0.0f);
    std::string text = system->FrameTimeText();
    EXPECT_EQ(text.rfind("sim ", 0), 0u) << text;
    EXPECT_NE(text.find(" ms  draw "), std::string::npos) << text;
    EXPECT_NE(text.find(" ms  40 fps"), std::string::npos) << text;  // the manual clock's 1/40 s
    EXPECT_GT(BrightPixels(*renderer, 0, 0, 120, 30, 0.3f), 20);

    // The release comes first so that the following press is a new one. The display toggles on a
    // press and not while a key is held.
    input.QueueKey(SDL_SCANCODE_F3, false);
    input.QueueKey(SDL_SCANCODE_F3, true);
    world.Step();
    EXPECT_FALSE(system->FrameTimeVisible());
    // The current input points at a local variable and must not outlive it.
    InputSystem::SetCurrent(nullptr);
}

TEST_F(RenderFixture, AnOpenedUrlIsShownForAWhile) {
    camera->backgroundColor = Color::Black();
    world.Step();
    // The bottom 40 rows, where the notice appears, start out dark.
    EXPECT_EQ(BrightPixels(*renderer, 0, 160, 200, 200, 0.5f), 0);
    AppPlatform::OpenURL("https://example.com/store");
    world.Step();
    EXPECT_GT(BrightPixels(*renderer, 0, 160, 200, 200, 0.5f), 20);
    // Five seconds of world time are enough for the notice to disappear by itself.
    world.StepSeconds(5);
    EXPECT_EQ(BrightPixels(*renderer, 0, 160, 200, 200, 0.5f), 0);
    AppPlatform::ClearOpenedURLs();
}

TEST(FontTest, BuiltinArialResolvesToDejaVuWithGlyphQuery) {
    auto font = Font::Load("Arial.ttf");
    ASSERT_NE(font, nullptr);
    // Asking by name and asking for the default give the very same object, not two copies of one
    // font.
    EXPECT_EQ(font, Font::GetDefault());
    EXPECT_EQ(font->Path(), "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    EXPECT_TRUE(font->IsValid());
    EXPECT_TRUE(font->HasCharacter(U'A'));
    EXPECT_TRUE(font->HasCharacter(U'\u00e9'));
    EXPECT_FALSE(font->HasCharacter(U'\u4e2d'));  // no CJK in DejaVu Sans
    // An unknown name yields null and does not fall back to the default font.
    EXPECT_EQ(Font::Load("Missing.ttf"), nullptr);
}

TEST(RendererTest, RefusesImagePathsLeavingTheDataFolder) {
    auto r = Renderer::Software(8, 8);
    r->SetAssetRoot(WK_DATA_DIR);
    // Climbing out with dots, an absolute path and a missing file all end in a null texture that
    // callers have to check for.
    EXPECT_EQ(r->Texture("../CMakeLists.txt"), nullptr);
    EXPECT_EQ(r->Texture("/etc/passwd"), nullptr);
    EXPECT_EQ(r->Texture("no/such.png"), nullptr);
}

TEST(CameraTest, EachWorldSeesOnlyItsOwnCamerasAndDrawables) {
    HeadlessWorld window;
    Object& main = window.GetWorld().CreateObject("Main Camera");
    main.SetTag("MainCamera");
    Camera* windowCamera = main.AddComponent<Camera>();
    window.GetWorld().CreateObject("Sprite").AddComponent<SpriteRenderer>();
    EXPECT_EQ(Camera::Main(), windowCamera);
    {
        HeadlessWorld headless;  // current now
        // Main looks in the current world alone. The window's tagged camera still exists but is
        // not offered here.
        EXPECT_EQ(Camera::Main(), nullptr);
        EXPECT_TRUE(Drawable::ActiveIn(headless.GetWorld()).empty());
        Camera* own = headless.GetWorld().CreateObject("Other").AddComponent<Camera>();
        // This camera carries no MainCamera tag and is returned all the same, being the one camera
        // in its world.
        EXPECT_EQ(Camera::Main(), own);
        EXPECT_EQ(Camera::AllCameras(window.GetWorld()), std::vector<Camera*>{windowCamera});
    }
    // Leaving the scope destroyed the inner world, and the window's world is current again.
    EXPECT_EQ(Camera::Main(), windowCamera);
    EXPECT_EQ(Drawable::ActiveIn(window.GetWorld()).size(), 1u);
}

}  // namespace

// The portrait window on desktops of several sizes: always wholly inside
// the usable area, centred, with the phone's shape.
TEST(FitWindowTest, ThePortraitWindowFitsTheDesktopKeepingItsShape) {
    struct Case {
        SDL_Rect usable;
        int w, h;
    } cases[] = {
        {{0, 0, 1920, 1080}, 540, 960},  // fits: unchanged, centred
        {{0, 0, 1280, 800}, 450, 800},   // too tall: 800 high, 9:16 kept
        {{0, 30, 1366, 738}, 415, 738},  // a panel at the top
        {{100, 0, 400, 2000}, 400, 711}, // too narrow
        {{0, 0, 540, 960}, 540, 960},    // exactly
    };
    for (const auto& c : cases) {
        // The size is cut by whichever side is too small and the other follows at 9:16. A height
        // of 738 gives 738 * 9 / 16 = 415.1, so 415 wide. A width of 400 gives 400 * 16 / 9 =
        // 711.1, so 711 high.
        SDL_Rect r = engine::FitWindow(540, 960, c.usable);
        SCOPED_TRACE(std::to_string(c.usable.w) + "x" + std::to_string(c.usable.h));
        EXPECT_EQ(r.w, c.w);
        EXPECT_EQ(r.h, c.h);
        EXPECT_GE(r.x, c.usable.x);
        EXPECT_GE(r.y, c.usable.y);
        EXPECT_LE(r.x + r.w, c.usable.x + c.usable.w);
        EXPECT_LE(r.y + r.h, c.usable.y + c.usable.h);
        // Left and right gaps may differ by one pixel, as an odd remainder cannot be halved: 1366
        // - 415 = 951 splits into 475 and 476.
        EXPECT_LE(std::abs((r.x - c.usable.x) - (c.usable.x + c.usable.w - r.x - r.w)), 1);
        EXPECT_LE(std::abs((r.y - c.usable.y) - (c.usable.y + c.usable.h - r.y - r.h)), 1);
    }
    // No usable area known: SDL centres the asked size.
    SDL_Rect unknown = engine::FitWindow(540, 960, {0, 0, 0, 0});
    // An empty area means the desktop is unknown and not that there is no room, so the asked size
    // must not be scaled down to nothing.
    EXPECT_EQ(unknown.w, 540);
    EXPECT_EQ(unknown.h, 960);
}
