#pragma once
// The libraries that register services. Each has one registration call that
// adds its service classes (and the types they read) to rt::TypeRegistry.
// The core discovers services in registration order, so the order of these
// calls is part of the behaviour: they all run before the first scene, from
// Startup::AfterAssembliesLoaded, the SDK core's own first.

#include <initializer_list>
#include <span>

namespace Quorvane {

using RegisterLibrary = void (*)();

// The SDK core's own libraries, in the order their services are discovered.
std::span<const RegisterLibrary> CoreServiceLibraries();

// Runs each call once per process, in the order given (a call seen before is
// skipped, so start-up may run again in tests and tools).
void RegisterServiceLibraries(std::span<const RegisterLibrary> libraries);
inline void RegisterServiceLibraries(std::initializer_list<RegisterLibrary> libraries) {
    RegisterServiceLibraries(std::span<const RegisterLibrary>(libraries.begin(), libraries.size()));
}

}  // namespace Quorvane
