#pragma once
// The display the game draws on: the window's size in pixels, or a
// 540 by 960 portrait screen when headless. The safe area is the whole
// screen unless a test or a device setting insets it.

#include <optional>

#include "engine/render/Rect.h"

namespace engine {

class Screen {
public:
    static constexpr int kDefaultWidth = 540;
    static constexpr int kDefaultHeight = 960;

    static int Width();
    static int Height();
    // Set by the window when it opens or is resized (sizes below 1 are raised to 1).
    static void SetSize(int width, int height);
    // Pixels, origin at the bottom left.
    static Rect SafeArea();
    static void SetSafeArea(std::optional<Rect> area);  // none: the whole screen
    static float Dpi() { return 96.f; }
    // Back to the headless defaults.
    static void Reset();
};

}  // namespace engine
