/*
 * Reads system properties and builds Java maps and bundles over the Java bridge, and splits
 * strings. The two builders take the same Dictionary and use ToJava for the values, but a bundle
 * needs a put method chosen by type where a map has a single one. GetProp turns bridge exceptions
 * into an empty string, while the builders let them through to the caller. The string helpers
 * stand apart from the rest and need no Java.
 */
#include "sdk/ads/AndroidUtils.h"

#include "android/Classes.h"
#include "engine/core/Debug.h"

namespace Vantorp::HyperCasual {

namespace {
// Passes on the alternative the variant holds with its C++ type, which decides how the value is
// boxed.
android::Value ToJava(const AndroidUtils::DictionaryValue& v) {
    return std::visit([](const auto& x) -> android::Value { return x; }, v);
}
}  // namespace

std::string AndroidUtils::GetProp(const std::string& key) {
    try {
        auto utils = android::Bridge::GetStatic(android::names::NativeUtils, "instance");
        auto* object = std::get_if<android::ObjectRef>(&utils);
        // A missing or null instance gives the same empty text as a property without a value;
        // callers cannot tell them apart.
        if (!object || !*object) return {};
        auto value = android::Bridge::Call(*object, "GetAndroidSystemProperty", {key});
        auto* text = std::get_if<std::string>(&value);
        return text ? *text : std::string();
    } catch (const std::exception& e) {
        engine::Debug::LogWarning(std::string("AndroidUtils :: GetProp :: ") + e.what());
        return {};
    }
}

android::ObjectRef AndroidUtils::CreateJavaMapFromDictionary(const Dictionary& values) {
    auto map = std::make_shared<android::HashMap>();
    for (const auto& [key, value] : values) android::Bridge::Call(map, "put", {key, ToJava(value)});
    return map;
}

android::ObjectRef AndroidUtils::CreateAndroidBundleFromDictionary(const Dictionary& values) {
    auto bundle = std::make_shared<android::Bundle>();
    for (const auto& [key, value] : values) {
        // Indexed by the variant's alternative, so the order must match DictionaryValue: an
        // int64_t has index 3 and goes to putLong. Adding or moving an alternative there means
        // changing this table too.
        static const char* const kPut[] = {"putString", "putBoolean", "putInt",
                                           "putLong",   "putFloat",   "putDouble"};
        android::Bridge::Call(bundle, kPut[value.index()], {key, ToJava(value)});
    }
    return bundle;
}

}  // namespace Vantorp::HyperCasual

namespace HCExtension {

// ",a,,b" splits into "", "a", "", "b" and comes back as "a", "b". Empty text gives no parts at
// all.
std::vector<std::string> StringExtensions::SplitWithoutEmpty(const std::string& text,
                                                             char separator) {
    std::vector<std::string> out;
    for (auto& part : Split(text, std::string(1, separator)))
        if (!part.empty()) out.push_back(std::move(part));
    return out;
}

std::vector<std::string> StringExtensions::Split(const std::string& text,
                                                 const std::string& separator) {
    // An empty separator would be found at start each time without moving it forward, and the loop
    // would not end.
    if (separator.empty()) return {text};
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::string::npos;
         start = at + separator.size())
        out.push_back(text.substr(start, at - start));
    // The rest after the last separator, added even when empty: "a," gives "a" and "", and empty
    // text gives one empty part.
    out.push_back(text.substr(start));
    return out;
}

std::vector<std::string> StringExtensions::Split(const std::string& text, char separator,
                                                 int count) {
    if (count <= 0) return {};
    std::vector<std::string> out;
    size_t start = 0;
    // Leaves one place for the rest. With count 3, "a:b:c:d" gives "a", "b", "c:d"; with count 1
    // the text comes back whole.
    while (int(out.size()) + 1 < count) {
        size_t at = text.find(separator, start);
        if (at == std::string::npos) break;
        out.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    out.push_back(text.substr(start));
    return out;
}

}  // namespace HCExtension
