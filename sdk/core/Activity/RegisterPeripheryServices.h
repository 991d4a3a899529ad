#pragma once

namespace Quorvane {

// The input and activity services, which the registry starts by default.
void RegisterPeripheryServiceTypes();

}  // namespace Quorvane
