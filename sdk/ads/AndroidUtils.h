#pragma once
// Android helpers of the ads subsystem: system properties through the
// maker's native utility class, and dictionaries as Java maps and bundles.

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "android/Java.h"

namespace Vantorp::HyperCasual {

struct AndroidUtils {
    enum class Storefront { GooglePlayStore = 0 };
    using DictionaryValue = std::variant<std::string, bool, int32_t, int64_t, float, double>;
    using Dictionary = std::vector<std::pair<std::string, DictionaryValue>>;

    // The property's text as the native class answers it; empty when the
    // class cannot be reached.
    static std::string GetProp(const std::string& key);
    // java.util.HashMap with each value boxed by its type.
    static android::ObjectRef CreateJavaMapFromDictionary(const Dictionary& values);
    // android.os.Bundle filled by putString, putBoolean, putInt, putLong,
    // putFloat or putDouble.
    static android::ObjectRef CreateAndroidBundleFromDictionary(const Dictionary& values);
    static Storefront GetCurrentStorefront() { return Storefront::GooglePlayStore; }
};

}  // namespace Vantorp::HyperCasual

namespace HCExtension {
struct StringExtensions {
    // Split, empty parts removed.
    static std::vector<std::string> SplitWithoutEmpty(const std::string& text, char separator);
    // Split on the separator text, empty parts kept.
    static std::vector<std::string> Split(const std::string& text, const std::string& separator);
    // At most `count` parts; the last keeps the rest.
    static std::vector<std::string> Split(const std::string& text, char separator, int count);
};
}  // namespace HCExtension
