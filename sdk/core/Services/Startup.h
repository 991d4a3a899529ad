#pragma once
// The SDK core's load-time hooks, called by the host program in its start-up
// phases:
//   AfterAssembliesLoaded()  once the program's types are registered
//   BeforeFirstSceneLoad()   after the engine's Application is set up
//   AfterFirstSceneLoad()    once the first scene is loaded and the world runs
// None of them throws: a core that cannot start is reported, not raised.

#include <initializer_list>
#include <string>

#include "sdk/core/Services/ServiceLibraries.h"

namespace Quorvane::Startup {

// Registers the SDK core's types and the services of its own libraries, then
// those of each library given (one registration call per library above the
// core, in layer order). Core discovers services only among types registered
// by then.
void AfterAssembliesLoaded(std::initializer_list<RegisterLibrary> libraries = {});
// Copies the application's folders and flags from the engine, so that any
// thread may read them.
void BeforeFirstSceneLoad();
// Records the main thread, then touches Core, whose set-up loads
// "Core/config.json" and starts the services when the document asks for it.
void AfterFirstSceneLoad();

// "core=initialized", "core=initializing", "core=failed" (the reason has
// been logged) or "core=off" (not asked to start).
std::string CoreSummaryField();

}  // namespace Quorvane::Startup
