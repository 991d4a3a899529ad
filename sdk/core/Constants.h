/*
 * Fixed names of the configuration file and of the folders for resources, generated code and
 * settings.
 */
#pragma once

#include <string_view>

namespace Quorvane {

struct Constants {
    static constexpr std::string_view ConfigFilename = "config.json";
    static constexpr std::string_view CoreResourcesPath = "Core/Resources/Core/";
    static constexpr std::string_view CoreSharedResourcesPath = "Core/Resources/Core/Shared/";
    static constexpr std::string_view SharedResourcesRelativePath = "Core/Shared/";
    static constexpr std::string_view CoreGeneratedCodePath = "Core/GeneratedCode/";
    // Has no closing slash, unlike the four folder paths above, so appending a file name needs
    // one.
    static constexpr std::string_view SettingsPath = "Core/Settings";
};

}  // namespace Quorvane
