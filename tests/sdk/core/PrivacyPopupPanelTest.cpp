/*
 * Drives the consent popup with real pointer input and reads the outcome back as pixels, opened
 * addresses, a close count and the time scale. The fixture builds a world with a camera and a
 * software renderer of one fixed size, then fills a request that a test may alter before it calls
 * Show. Tests step the world once after Show before they look or click, and each click spends two
 * more steps. Screen size, current input and time scale are global, so tear-down resets them for
 * the next test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "engine/core/HeadlessWorld.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/input/InputSystem.h"
#include "engine/platform/Application.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screen.h"
#include "engine/ui/Presentation.h"
#include "sdk/core/Consent/PrivacyPopupPanel.h"

namespace {

using Quorvane::Privacy::PrivacyPopupPanel;

// Alpha is ignored. The default tolerance is about ten levels of an 8-bit channel (0.04 * 255 =
// 10.2), which leaves room for rounding in the blend.
bool Near(engine::Color a, engine::Color b, float tol = 0.04f) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

// The panel in a 540 by 960 window, drawn by the software renderer.
class PrivacyPopupPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Screen::SetSize(540, 960);
        engine::InputSystem::SetCurrent(&input);
        renderer = engine::Renderer::Software(540, 960);
        // A fatal failure here leaves SetUp and skips the test body, so the renderer is not used
        // while null; TearDown still runs.
        ASSERT_NE(renderer, nullptr);
        presentation = std::make_unique<engine::Presentation>(hw.GetWorld(), renderer.get());
        auto& cam = hw.GetWorld().CreateObject("Camera");
        // The backdrop check mixes this colour at 0.28 with the backdrop's own at 0.72, so red is
        // 0.3 * 0.28 + 0.02 * 0.72 = 0.0984. Change both together.
        cam.AddComponent<engine::Camera>()->backgroundColor = engine::Color(0.3f, 0.5f, 0.3f);
        cam.GetTransform().SetPosition({0, 0, -10});
        engine::Application::ClearOpenedURLs();
        engine::Time::SetTimeScale(1);
        request.title = "Important Notice";
        request.content =
            "I confirm I have read and accept the Privacy Policy and Terms of Service.";
        request.termsLabel = "Terms of Service";
        request.privacyLabel = "Privacy Policy";
        request.acknowledgeLabel = "Accept & Continue";
        request.termsUrl = "https://wreckway.example/terms";
        request.privacyUrl = "https://wreckway.example/privacy";
        request.cancelMessage = "You need to accept the privacy policy first.";
    }
    void TearDown() override {
        // The presentation was given the renderer's raw pointer, so it goes first. The global
        // input pointer refers to a member of this fixture and must be cleared before the fixture
        // dies.
        presentation.reset();
        engine::InputSystem::SetCurrent(nullptr);
        engine::Screen::Reset();
        engine::Time::SetTimeScale(1);
    }
    // Pixels from the bottom left, as the pointer has them.
    engine::Color At(int x, int y) { return renderer->ReadPixel(x, 959 - y); }
    // Press and release get a step each, so the UI meets them in separate frames.
    void Click(glm::vec2 at) {
        input.QueuePointer(-1, engine::PointerPhase::Down, at);
        hw.Step();
        input.QueuePointer(-1, engine::PointerPhase::Up, at);
        hw.Step();
    }

    engine::HeadlessWorld hw;
    engine::InputSystem input;
    std::unique_ptr<engine::Renderer> renderer;
    std::unique_ptr<engine::Presentation> presentation;
    android::PrivacyPopupRequest request;
};

TEST_F(PrivacyPopupPanelTest, ShowsAModalPanelThatClosesOnlyByAccepting) {
    int closed = 0;
    ASSERT_NE(PrivacyPopupPanel::Show(request, [&] { ++closed; }), nullptr);
    hw.Step();
    auto shot = std::filesystem::path(::testing::TempDir()) / "privacy-popup.png";
    // The picture is left in the temp directory to be looked at; only the writing itself is
    // checked.
    EXPECT_TRUE(renderer->SavePng(shot.string()));
    EXPECT_EQ(engine::Time::TimeScale(), 0) << "the game pauses under the popup";

    // Backdrop darkens the game, the panel is light, the accept button green.
    EXPECT_TRUE(
        Near(At(10, 10), engine::Color(0.3f * 0.28f + 0.02f * 0.72f, 0.5f * 0.28f + 0.03f * 0.72f,
                                       0.3f * 0.28f + 0.06f * 0.72f)))
        << "backdrop";
    EXPECT_TRUE(Near(At(60, 480), engine::Color(0.96f, 0.95f, 0.92f))) << "panel";
    EXPECT_TRUE(Near(At(470, 280), engine::Color(0.16f, 0.55f, 0.33f))) << "accept button";
    // Something dark is written in the title row and in the accept label.
    auto inkIn = [&](int x0, int x1, int y0, int y1, float below) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                auto c = At(x, y);
                // One dark pixel is enough, so this shows that something is drawn in the rectangle
                // but not which text. The upper bounds x1 and y1 are excluded.
                if (c.r < below && c.g < below && c.b < below) return true;
            }
        return false;
    };
    EXPECT_TRUE(inkIn(100, 440, 690, 720, 0.4f)) << "title text";
    EXPECT_FALSE(inkIn(60, 480, 740, 760, 0.4f)) << "nothing above the title";

    Click({20, 20});  // the backdrop
    // The privacy link comes first and the terms link second; the expected list below is in click
    // order.
    Click({375, 410});
    Click({165, 410});
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(engine::Application::OpenedURLs(),
              (std::vector<std::string>{"https://wreckway.example/privacy",
                                        "https://wreckway.example/terms"}));

    Click({270, 280});
    // This click lands where the button was. The count staying at 1 shows that a closed popup does
    // not call back again.
    Click({270, 280});
    EXPECT_EQ(closed, 1);
    hw.Step();
    EXPECT_EQ(hw.GetWorld().Find(PrivacyPopupPanel::ObjectName), nullptr);
    EXPECT_EQ(engine::Time::TimeScale(), 1);
}

TEST_F(PrivacyPopupPanelTest, OnlyWebAddressesAreOpened) {
    request.privacyUrl = "file:///etc/passwd";
    request.termsUrl = "javascript:alert(1)";
    PrivacyPopupPanel::Show(request, [] {});
    hw.Step();
    // The same points as in the first test, where they opened both links, so an empty list means
    // the addresses were refused and not that the clicks missed.
    Click({375, 410});
    Click({165, 410});
    EXPECT_TRUE(engine::Application::OpenedURLs().empty());
    for (const char* url : {"https://a.example/p", "http://a.example/p"})
        EXPECT_TRUE(PrivacyPopupPanel::IsOpenableUrl(url)) << url;
    // One reason each: no text, another scheme, a space inside a web address, a missing colon, an
    // app scheme.
    for (const char* url :
         {"", "ftp://a.example", "https://a.example/ x", "HTTPS//x", "intent://x"})
        EXPECT_FALSE(PrivacyPopupPanel::IsOpenableUrl(url)) << url;
}

}  // namespace
