/*
 * Holds the process-wide screen size and optional safe area in one static state that the methods
 * read and write.
 */
#include "engine/render/Screen.h"

#include <algorithm>

namespace engine {

namespace {
struct ScreenState {
    int width = Screen::kDefaultWidth;
    int height = Screen::kDefaultHeight;
    std::optional<Rect> safeArea;
};
// The state is built on first use, so callers need no set-up order.
ScreenState& State() {
    static ScreenState s;
    return s;
}
}  // namespace

int Screen::Width() {
    return State().width;
}
int Screen::Height() {
    return State().height;
}

void Screen::SetSize(int width, int height) {
    State().width = std::max(width, 1);
    State().height = std::max(height, 1);
}

Rect Screen::SafeArea() {
    auto& s = State();
    // Without an inset the rectangle is worked out per call, so it follows later resizes.
    return s.safeArea ? *s.safeArea : Rect(0, 0, float(s.width), float(s.height));
}

void Screen::SetSafeArea(std::optional<Rect> area) {
    State().safeArea = area;
}

void Screen::Reset() {
    State() = ScreenState{};
}

}  // namespace engine
