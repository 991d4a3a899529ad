#pragma once

namespace engine {

// Registers the UI types ("Engine.RectTransform", "Engine.Canvas",
// "Engine.UI.Image", "Engine.UI.Button", "Engine.EventSystems.EventSystem"...)
// with the methods scene data may bind events to. Call after the engine's,
// the assets', the input's and the rendering's registrations.
void RegisterUiTypes();

}  // namespace engine
