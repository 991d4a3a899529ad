#pragma once
// Each class registers itself beside its own code; RegisterUiTypes calls them in
// one fixed order (a base before what builds on it).

#include "engine/core/RegisterTypes.h"
#include "runtime/core/TypeRegistry.h"

namespace engine {

// Registers the UI types ("Engine.RectTransform", "Engine.Canvas",
// "Engine.UI.Image", "Engine.UI.Button", "Engine.EventSystems.EventSystem"...)
// with the methods scene data may bind events to. Call after the engine's,
// the assets', the input's and the rendering's registrations.
void RegisterUiTypes();

void RegisterRectTransform(rt::TypeRegistry& reg);
void RegisterCanvas(rt::TypeRegistry& reg);
void RegisterCanvasGroup(rt::TypeRegistry& reg);
void RegisterGraphic(rt::TypeRegistry& reg);
void RegisterImage(rt::TypeRegistry& reg);
void RegisterText(rt::TypeRegistry& reg);
void RegisterSelectable(rt::TypeRegistry& reg);
void RegisterButton(rt::TypeRegistry& reg);
void RegisterToggle(rt::TypeRegistry& reg);
void RegisterSlider(rt::TypeRegistry& reg);
void RegisterScrollbar(rt::TypeRegistry& reg);
void RegisterScrollRect(rt::TypeRegistry& reg);
void RegisterEventSystem(rt::TypeRegistry& reg);
void RegisterOnScreenControl(rt::TypeRegistry& reg);

}  // namespace engine
