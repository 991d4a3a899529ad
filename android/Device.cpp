/*
 * Keeps one process-wide settings record and one popup presenter behind a single mutex, and fills
 * the record from YAML. LoadSettingsFile reads the bytes and hands them to LoadSettingsText, which
 * parses them before it takes the lock, applies them to a copy through Reader, and then swaps the
 * copy in. Readers get copies, so a caller works on a snapshot that later updates do not touch.
 * The path helpers at the end join a name to a folder taken from such a snapshot.
 */
#include "android/Device.h"

#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "android/Java.h"

namespace android {

namespace {
// Guards both Current() and Presenter(). These return references to the shared objects, so the
// lock has to be held for as long as the reference is used.
std::mutex mutex;
DeviceSettings& Current() {
    static DeviceSettings s;
    return s;
}
PrivacyPopupPresenter& Presenter() {
    static PrivacyPopupPresenter p;
    return p;
}

// Reads one YAML node into a settings field; a wrong entry is reported and
// the field keeps what it had.
class Reader {
public:
    explicit Reader(std::string origin) : origin_(std::move(origin)) {}
    // Turns false at the first refusal and is not set back, so it tells whether the whole text was
    // accepted.
    bool ok = true;

    // While settings are applied this runs with the settings mutex held, so a log sink must not
    // call back into Device.
    void Refuse(const std::string& path, const std::string& why) {
        ok = false;
        Bridge::Log(
            4, "Device settings " + origin_ + ": '" + path + "' " + why + "; the default is kept.");
    }

    // True when the entry was there and read.
    template <class T>
    bool Scalar(const YAML::Node& map, const std::string& section, const char* key, T& out) {
        // The map is const, so looking up a missing key gives an undefined node and adds nothing.
        // An absent key is no error: it returns false without a refusal. A key with nothing after
        // it is a null node, which is present but not a scalar, and is refused.
        const YAML::Node n = map[key];
        if (!n) return false;
        const std::string path = section + "." + key;
        if (!n.IsScalar()) {
            Refuse(path, "is not a single value");
            return false;
        }
        try {
            // Converted into a local first, so neither a failed conversion nor a value out of
            // range touches the field.
            T v = n.as<T>();
            // The range applies to int fields alone, which here are all delays in milliseconds:
            // 600000, ten minutes, is accepted and 600001 is refused. Text and booleans skip the
            // check at compile time.
            if constexpr (std::is_same_v<T, int>)
                if (v < 0 || v > 600000) {
                    Refuse(path, "is outside 0 to 600000");
                    return false;
                }
            out = v;
            return true;
        } catch (const YAML::Exception&) {
            Refuse(path, "has the wrong type");
            return false;
        }
    }

    // An absent key leaves the field as it was, while an entry of "" sets it to an empty text,
    // which is not the same as unset.
    void Optional(const YAML::Node& map, const std::string& section, const char* key,
                  std::optional<std::string>& out) {
        std::string v;
        if (Scalar(map, section, key, v)) out = v;
    }

    // The words are matched exactly and in lower case; with another word `out` keeps its value.
    void AnswerOf(const YAML::Node& map, const std::string& section, const char* key, Answer& out) {
        std::string text;
        if (!Scalar(map, section, key, text)) return;
        if (text == "succeed")
            out = Answer::Succeed;
        else if (text == "fail")
            out = Answer::Fail;
        else if (text == "never")
            out = Answer::Never;
        else
            Refuse(section + "." + key, "is not one of succeed, fail, never");
    }

    // Checks that a section is a map and that it has only known keys.
    std::optional<YAML::Node> Section(const YAML::Node& root, const char* name,
                                      std::initializer_list<const char*> keys) {
        const YAML::Node out = root[name];
        // A missing section is fine and is skipped silently. A section name with nothing under it
        // is null, not a map, and is refused.
        if (!out) return std::nullopt;
        if (!out.IsMap()) {
            Refuse(name, "is not a map");
            return std::nullopt;
        }
        for (const auto& kv : out) {
            std::string key = kv.first.Scalar();
            bool known = false;
            for (const char* k : keys) known = known || key == k;
            // An unknown key is reported but does not reject the section, so its known keys are
            // still read.
            if (!known) Refuse(std::string(name) + "." + key, "is not a known setting");
        }
        return out;
    }

private:
    std::string origin_;
};

// Works entry by entry: one refusal does not stop the others, so a partly wrong file still takes
// effect where it is right. The display metrics, the remote config entries and the two folders are
// not read here and can only be set through Update.
void Apply(const YAML::Node& root, DeviceSettings& s, Reader& r) {
    static const std::initializer_list<const char*> sections = {
        "analytics", "remoteConfig", "advertisingId", "locale", "privacyPopup", "utils"};
    for (const auto& kv : root) {
        std::string key = kv.first.Scalar();
        bool known = false;
        for (const char* k : sections) known = known || key == k;
        if (!known) r.Refuse(key, "is not a known section");
    }
    // The key list has to match the reads below it. A key that is read but not listed would take
    // effect and still be refused as unknown; one that is listed but not read would be ignored
    // without a word.
    if (auto section =
            r.Section(root, "analytics", {"appInstanceId", "appInstanceIdDelayMs", "answer"})) {
        const YAML::Node& n = *section;
        r.Scalar(n, "analytics", "appInstanceId", s.analytics.appInstanceId);
        r.Scalar(n, "analytics", "appInstanceIdDelayMs", s.analytics.appInstanceIdDelayMs);
        r.AnswerOf(n, "analytics", "answer", s.analytics.answer);
    }
    if (auto section =
            r.Section(root, "remoteConfig",
                      {"file", "initialize", "fetch", "initializeDelayMs", "fetchDelayMs"})) {
        const YAML::Node& n = *section;
        r.Scalar(n, "remoteConfig", "file", s.remoteConfig.file);
        r.AnswerOf(n, "remoteConfig", "initialize", s.remoteConfig.initialize);
        r.AnswerOf(n, "remoteConfig", "fetch", s.remoteConfig.fetch);
        r.Scalar(n, "remoteConfig", "initializeDelayMs", s.remoteConfig.initializeDelayMs);
        r.Scalar(n, "remoteConfig", "fetchDelayMs", s.remoteConfig.fetchDelayMs);
    }
    if (auto section = r.Section(root, "advertisingId",
                                 {"id", "limitAdTracking", "errorMessage", "answer", "delayMs"})) {
        const YAML::Node& n = *section;
        r.Scalar(n, "advertisingId", "id", s.advertisingId.id);
        r.Scalar(n, "advertisingId", "limitAdTracking", s.advertisingId.limitAdTracking);
        r.Scalar(n, "advertisingId", "errorMessage", s.advertisingId.errorMessage);
        r.AnswerOf(n, "advertisingId", "answer", s.advertisingId.answer);
        r.Scalar(n, "advertisingId", "delayMs", s.advertisingId.delayMs);
    }
    if (auto section = r.Section(root, "locale", {"language", "country"})) {
        const YAML::Node& n = *section;
        r.Optional(n, "locale", "language", s.locale.language);
        r.Optional(n, "locale", "country", s.locale.country);
    }
    if (auto section = r.Section(root, "privacyPopup", {"mode", "delayMs"})) {
        const YAML::Node& n = *section;
        // Read as text first, so that an unknown word leaves the earlier mode in place.
        std::string mode;
        if (r.Scalar(n, "privacyPopup", "mode", mode)) {
            using M = PrivacyPopupSettings::Mode;
            if (mode == "accept")
                s.privacyPopup.mode = M::AcceptNow;
            else if (mode == "acceptAfterDelay")
                s.privacyPopup.mode = M::AcceptAfterDelay;
            else if (mode == "never")
                s.privacyPopup.mode = M::Never;
            else
                r.Refuse("privacyPopup.mode", "is not one of accept, acceptAfterDelay, never");
        }
        r.Scalar(n, "privacyPopup", "delayMs", s.privacyPopup.delayMs);
    }
    if (auto section =
            r.Section(root, "utils", {"iso3Country", "systemProperties", "installedPackages"})) {
        const YAML::Node& n = *section;
        r.Scalar(n, "utils", "iso3Country", s.utils.iso3Country);
        if (const YAML::Node p = n["systemProperties"]) {
            if (!p.IsMap()) {
                r.Refuse("utils.systemProperties", "is not a map");
            } else {
                // All or nothing: the entries are gathered aside, and one value that is not a
                // scalar drops them all. With {a: 1, b: [2]} the earlier properties stay; with {a:
                // 1} they are replaced, not merged, and a holds the text "1".
                std::map<std::string, std::string> props;
                bool good = true;
                for (const auto& kv : p)
                    if (kv.second.IsScalar())
                        props[kv.first.Scalar()] = kv.second.Scalar();
                    else
                        good = false;
                if (good)
                    s.utils.systemProperties = std::move(props);
                else
                    r.Refuse("utils.systemProperties", "holds a value that is not text");
            }
        }
        if (const YAML::Node p = n["installedPackages"]) {
            if (!p.IsSequence()) {
                r.Refuse("utils.installedPackages", "is not a list");
            } else {
                // The same rule as for the properties. Order and duplicates are kept, and an empty
                // list clears the earlier one.
                std::vector<std::string> list;
                bool good = true;
                for (const auto& e : p)
                    if (e.IsScalar())
                        list.push_back(e.Scalar());
                    else
                        good = false;
                if (good)
                    s.utils.installedPackages = std::move(list);
                else
                    r.Refuse("utils.installedPackages", "holds an entry that is not text");
            }
        }
    }
}
}  // namespace

DeviceSettings Device::Settings() {
    std::lock_guard lock(mutex);
    return Current();
}

// `change` runs with the mutex held and must not call other Device functions that lock it,
// Settings() included. If it throws, the lock is released and the edits made so far stay.
void Device::Update(const std::function<void(DeviceSettings&)>& change) {
    std::lock_guard lock(mutex);
    change(Current());
}

void Device::ResetSettings() {
    std::lock_guard lock(mutex);
    DeviceSettings fresh;
    // The folders say where the run keeps its files, so they outlive a reset. The presenter is not
    // touched either; Bridge::Reset clears it separately.
    fresh.dataFolder = Current().dataFolder;
    fresh.userDataFolder = Current().userDataFolder;
    Current() = std::move(fresh);
}

bool Device::LoadSettingsFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Bridge::Log(4, "Device settings " + path + " could not be read; defaults are used.");
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return LoadSettingsText(text.str(), path);
}

bool Device::LoadSettingsText(const std::string& yaml, const std::string& origin) {
    Reader r(origin);
    YAML::Node root;
    try {
        root = YAML::Load(yaml);
    } catch (const YAML::Exception& e) {
        Bridge::Log(4, "Device settings " + origin + " are not YAML (" + e.what() +
                           "); defaults are used.");
        return false;
    }
    // An empty text, or one with only comments, parses to null and counts as a valid file that
    // changes nothing.
    if (root.IsNull()) return true;
    if (!root.IsMap()) {
        Bridge::Log(4, "Device settings " + origin + " are not a map; defaults are used.");
        return false;
    }
    std::lock_guard lock(mutex);
    // The entries are laid over the current record, so a field the text does not mention keeps
    // what an earlier load or Update gave it. Working on a copy leaves the record whole if
    // applying throws.
    DeviceSettings s = Current();
    Apply(root, s, r);
    Current() = std::move(s);
    // False does not mean that nothing changed: the accepted entries are already in force.
    return r.ok;
}

void Device::SetPrivacyPopupPresenter(PrivacyPopupPresenter presenter) {
    std::lock_guard lock(mutex);
    Presenter() = std::move(presenter);
}

// Returns a copy, so the caller can run the presenter without holding the mutex. The copy is empty
// when none is set.
PrivacyPopupPresenter Device::GetPrivacyPopupPresenter() {
    std::lock_guard lock(mutex);
    return Presenter();
}

namespace {
// With the folder /data, android/remote_config.json becomes /data/android/remote_config.json. An
// absolute path, or any path when the folder is empty, comes back unchanged.
std::string Under(const std::string& folder, const std::string& relative) {
    std::filesystem::path p(relative);
    if (p.is_absolute() || folder.empty()) return relative;
    return (std::filesystem::path(folder) / p).string();
}
}  // namespace

// Without a data folder the path stays relative, and so is resolved against the working directory.
std::string Device::DataFile(const std::string& relative) {
    return Under(Settings().dataFolder, relative);
}

std::string Device::UserFile(const std::string& relative) {
    std::string folder = Settings().userDataFolder;
    // An empty result means there is no user folder, even for an absolute path, so callers have to
    // test for it before opening a file.
    if (folder.empty()) return {};
    return Under(folder, relative);
}

}  // namespace android
