// Clips that keep time and send their animation events to the object.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/animation/Animator.h"
#include "engine/assets/DataAsset.h"
#include "engine/core/HeadlessWorld.h"
#include "engine/core/RegisterTypes.h"

namespace engine {
namespace {

class Marker : public DataAsset {};

// Hears the events: remembers which marker came when.
class EventSink : public Behaviour {
public:
    void OnMark(DataAsset* marker) {
        heard.push_back(marker ? marker->Name() : "none");
        if (also) also->push_back(heard.back());
        if (destroyOnMark) Destroy(GetObject());
    }
    std::vector<std::string> heard;
    std::vector<std::string>* also = nullptr;  // outlives the sink
    bool destroyOnMark = false;
};

class AnimatorEventsTest : public ::testing::Test {
protected:
    AnimatorEventsTest() {
        static const bool registered = [] {
            RegisterComponent<EventSink>("Tests.EventSink", "Tests")
                .Method("OnMark", &EventSink::OnMark);
            return true;
        }();
        (void)registered;
        a.SetName("A");
        b.SetName("B");
        Object& o = world.GetWorld().CreateObject("Dancer");
        animator = o.AddComponent<Animator>();
        sink = o.AddComponent<EventSink>();
        animator->clips = {{"Spin", "Go", 0.2f, {{0.05f, "OnMark", &a}, {0.1f, "OnMark", &b}}},
                           {"Bow", "Stop", 0.0f, {{0.0f, "OnMark", &b}}}};
    }
    Marker a, b;
    HeadlessWorld world;
    Animator* animator = nullptr;
    EventSink* sink = nullptr;
};

TEST_F(AnimatorEventsTest, ATriggerPlaysItsClipAndTheEventsFireInTheFrameStep) {
    animator->SetTrigger("Go");
    EXPECT_TRUE(sink->heard.empty());  // never inside the call
    EXPECT_EQ(animator->PlayingClip(), "Spin");
    EXPECT_TRUE(animator->IsTriggerSet("Go"));
    world.Step(2);  // 0.05 s
    EXPECT_EQ(sink->heard, (std::vector<std::string>{"A"}));
    world.Step(2);
    EXPECT_EQ(sink->heard, (std::vector<std::string>{"A", "B"}));
    world.Step(4);
    EXPECT_EQ(animator->PlayingClip(), "");
    world.Step(4);
    EXPECT_EQ(sink->heard.size(), 2u);
}

TEST_F(AnimatorEventsTest, ANewTriggerReplacesThePlayingClip) {
    animator->SetTrigger("Go");
    world.Step(2);
    animator->SetTrigger("Stop");  // B of "Spin" never comes; "Bow" sends its own at once
    world.Step();
    EXPECT_EQ(sink->heard, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(animator->PlayingClip(), "");
    animator->SetTrigger("Go");
    world.Step(4);
    EXPECT_EQ(sink->heard, (std::vector<std::string>{"A", "B", "A", "B"}));
    animator->SetTrigger("Unknown");  // no clip: only the parameter, the clip plays on
    EXPECT_EQ(animator->PlayingClip(), "Spin");
}

TEST_F(AnimatorEventsTest, AnEventMayEndTheObjectThatPlaysIt) {
    // Both events are due in the same frame; the first destroys the object,
    // so the second is not sent.
    std::vector<std::string> heard;
    sink->also = &heard;
    sink->destroyOnMark = true;
    animator->clips[0].events[1].time = 0.05f;
    Ref<Animator> ref(animator);
    animator->SetTrigger("Go");
    world.Step(4);
    EXPECT_FALSE(ref);
    EXPECT_EQ(heard, (std::vector<std::string>{"A"}));
}

TEST_F(AnimatorEventsTest, FireEventSendsOneEventNow) {
    animator->FireEvent({0.0f, "OnMark", &b});
    animator->FireEvent({0.0f, "", &a});  // no function: nothing
    animator->FireEvent({0.0f, "OnMark", nullptr});
    EXPECT_EQ(sink->heard, (std::vector<std::string>{"B", "none"}));
}

}  // namespace
}  // namespace engine
