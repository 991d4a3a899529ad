/*
 * Loads a demo scene into a headless world, draws it with the software renderer and checks the
 * result through pixel colours and the click counter. Queued pointer events take effect when the
 * world steps; the same step updates the counter, its label and the drawn frame. Types have to be
 * registered before the scene loads, since its components are looked up by their registered names.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "ClickCounter.h"
#include "DemoTypes.h"

#include "engine/assets/RegisterTypes.h"
#include "engine/assets/Scenes.h"
#include "engine/core/HeadlessWorld.h"
#include "engine/core/RegisterTypes.h"
#include "engine/input/InputAction.h"
#include "engine/input/InputSystem.h"
#include "engine/platform/AppPlatform.h"
#include "engine/render/RegisterTypes.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screen.h"
#include "engine/ui/Presentation.h"
#include "engine/ui/RegisterTypes.h"
#include "engine/ui/Text.h"

using namespace engine;

namespace {

// On the 0 to 1 scale, 0.03 is about 7 of 255 byte steps: enough for rounding, yet the button's
// two colours differ by 97 in red (0x5E against 0xBF).
bool Near(Color a, Color b, float tol = 0.03f) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

TEST(DemoScene, ShowsSpritesAndAButtonThatCountsClicks) {
    ApplicationSettings settings;
    settings.dataFolder = WK_DATA_DIR;
    settings.userDataFolder = std::filesystem::path(::testing::TempDir()) / "ui-demo-user";
    settings.batchMode = true;
    AppPlatform::Setup(settings);
    RegisterEngineTypes();
    RegisterAssetTypes();
    RegisterInputTypes();
    RegisterRenderTypes();
    RegisterUiTypes();
    demo::RegisterDemoTypes();

    InputSystem input;
    Screen::SetSize(540, 960);
    auto renderer = Renderer::Software(540, 960);
    ASSERT_NE(renderer, nullptr);
    {
        // This scope ends the presentation and the world before the input system is unset and the
        // renderer, held as a raw pointer, is destroyed.
        HeadlessWorld hw;
        InputSystem::SetCurrent(&input);
        Presentation presentation(hw.GetWorld(), renderer.get());
        SceneManager::LoadScene("scenes/ui-demo.yaml");
        hw.Step();

        // 60 pixels per unit around the centre (270, 480), rows from the top.
        EXPECT_TRUE(Near(renderer->ReadPixel(162, 330), ColorFromBytes(0xE8, 0x4A, 0x5F)))
            << "ball";
        EXPECT_TRUE(Near(renderer->ReadPixel(398, 330), ColorFromBytes(196, 132, 66)))
            << "crate PNG";
        EXPECT_TRUE(Near(renderer->ReadPixel(140, 840), ColorFromBytes(0x5E, 0x81, 0xAC)))
            << "button";

        auto* counter = hw.GetWorld().FindObjectOfType<demo::ClickCounter>();
        ASSERT_NE(counter, nullptr);
        Text* label = counter->label.Get();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->GetText(), "Clicks: 0");

        // Pointer rows count from the bottom and pixel rows from the top, so y = 120 is pixel row
        // 960 - 120 = 840, the row read for the button's colour.
        input.QueuePointer(-1, PointerPhase::Down, {270, 120});
        hw.Step();
        input.QueuePointer(-1, PointerPhase::Up, {270, 120});
        hw.Step();
        EXPECT_EQ(counter->clicks, 1);
        EXPECT_EQ(label->GetText(), "Clicks: 1");
        EXPECT_TRUE(Near(renderer->ReadPixel(140, 840), ColorFromBytes(0xBF, 0x61, 0x6A)));

        // A click beside the button changes nothing.
        input.QueuePointer(-1, PointerPhase::Down, {40, 120});
        input.QueuePointer(-1, PointerPhase::Up, {40, 120});
        hw.Step();
        EXPECT_EQ(counter->clicks, 1);
    }
    InputSystem::SetCurrent(nullptr);
    Screen::Reset();
}

}  // namespace
