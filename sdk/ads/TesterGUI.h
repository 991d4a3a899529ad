#pragma once
// A hidden panel for testers, made by the facade only when remote
// configuration switches it on ("TESTER_GUI_ON"). It opens, and closes
// again, when one continuous stroke of a finger (or the mouse) passes
// through the screen corners of the unlock sequence; its buttons show test
// ads and send test analytics and crash-report data. The unlock sequence is
// a setting ("TesterGUI_sequence" in the local configuration) and is never
// written to a log.

#include <cstdint>
#include <glm/vec2.hpp>
#include <string>
#include <vector>

#include "engine/gui/GUI.h"

class TesterGUI : public engine::GuiBehaviour {
public:
    enum class ScreenCorner : int32_t { TopLeft = 0, BottomLeft = 1, TopRight = 2, BottomRight = 3, None = 4 };
    static constexpr const char* TopLeft = "TL";
    static constexpr const char* TopRight = "TR";
    static constexpr const char* BottomLeft = "BL";
    static constexpr const char* BottomRight = "BR";
    // The local configuration key that holds the unlock sequence.
    static constexpr const char* SequenceSetting = "TesterGUI_sequence";

    enum class Orientation { Portrait, Landscape };

    static TesterGUI* Instance();

    bool EnableGUI = true;
    std::string Sequence;
    float CornerSize = 0.2f;
    glm::vec2 vTopLeft{0, 0}, vBottomLeft{0, 0}, vTopRight{0, 0}, vBottomRight{0, 0};
    ScreenCorner lastCorner = ScreenCorner::None;
    bool Hidden = true;
    Orientation orientation = Orientation::Portrait;
    std::vector<std::string> sequenceArray;
    std::vector<std::string> inputSequence;
    bool initialized = false;
    // Touches instead of the mouse, as on a phone.
    bool mobileInput = false;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnGUI() override;
    void OnDisable() override;
    void OnDestroy() override;

    void ShowTesterGUI();
    void CheckSequence();
    void ResetTracking();
    void TrackTouch(glm::vec2 position);
    ScreenCorner GetCorner(glm::vec2 position) const;
    void CalculateScreenCorners();
    static std::string ConvertSequence(std::string text);
    static std::string CheckSemicolonAtSequenceEnd(std::string text);
    bool CheckInputSequence();
    void CrashTest();

    static Orientation CurrentOrientation();

private:
    engine::Routine RecalculateAfterRotation();
    void HideTesterGUI();
};
