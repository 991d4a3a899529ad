// Remote patches of the configuration document: applied, saved with their
// counter-patch and undone by the next one. A patch is outside input: it may
// change values only, and a step that fails leaves the document, its live
// nodes, the patch files and the patch preferences as they were.

#include <exception>
#include <mutex>

#include "engine/prefs/Prefs.h"
#include "runtime/core/Exceptions.h"
#include "sdk/core/Configuration/ConfigTools.h"
#include "sdk/core/Log.h"
#include "sdk/core/Serialization/Json/JsonParser.h"
#include "sdk/core/Serialization/Json/JsonProperty.h"
#include "sdk/core/Services/Core.h"
#include "sdk/core/Utility/FileUtility.h"

namespace Quorvane {

namespace {

using Serialization::Json::JsonObjectType;
using Serialization::Json::JsonParser;
using Serialization::Json::JsonProperty;
using Utility::FileUtility;

std::mutex gHookMutex;
ConfigTools::PatchStepHook gHook;

void Step(std::string_view name) {
    // The hook is copied under the lock and called after it is released, so a hook may itself call
    // SetPatchStepHook without deadlocking on this non-recursive mutex.
    ConfigTools::PatchStepHook hook;
    {
        std::lock_guard lock(gHookMutex);
        hook = gHook;
    }
    if (hook) hook(name);
}

PropertyTree::PropertyPtr NullLeaf() {
    return std::make_shared<JsonProperty>("null", JsonObjectType::Null);
}

// The subtree at a key or "/"-separated path, found as a merge finds it,
// without the lookup's warning.
const PropertyTree* FindTree(const PropertyTree* tree, std::string_view path) {
    if (!tree) return nullptr;
    // The whole path is tried as one key first, so a key that contains a slash wins over
    // descending. For "a/b/c" that means "a/b/c" here, then "b/c" inside "a", then "c" inside "b".
    if (auto* own = tree->PropertyTrees().Find(path)) return own->get();
    size_t slash = path.find('/');
    if (slash == std::string_view::npos) return nullptr;
    auto* head = tree->PropertyTrees().Find(path.substr(0, slash));
    return head ? FindTree(head->get(), path.substr(slash + 1)) : nullptr;
}

PropertyTree::PropertyPtr FindLeaf(const PropertyTree* tree, std::string_view path) {
    return tree ? tree->GetProperty(path) : nullptr;
}

// A file's text before a save touched it, so a failed save can put it back.
struct FileBefore {
    std::string_view name;
    std::optional<std::string> text;
    // Set just before the write is attempted, so a write that fails halfway is undone too, while a
    // file the save never reached is left alone.
    bool touched = false;
    void Restore() const {
        if (!touched) return;
        // No earlier text means that the save created the file, so undoing it deletes the file.
        if (text)
            FileUtility::WriteTextFile(name, *text, ConfigTools::PatchFilesTargetDirectory);
        else
            FileUtility::DeleteFile(name, ConfigTools::PatchFilesTargetDirectory);
    }
};

}  // namespace

void ConfigTools::SetPatchStepHook(PatchStepHook hook) {
    std::lock_guard lock(gHookMutex);
    gHook = std::move(hook);
}

// Walks the patch, not the documents, so the result holds only keys the patch names. With patch
// {a:5, b:7}, counter {a:1} and base {a:2, b:3} the result is {a:1, b:3}: a comes from the
// counter, b falls back to the base.
std::shared_ptr<PropertyTree> ConfigTools::ThreeWayMerge(const PropertyTree* patch,
                                                        const PropertyTree* counter,
                                                        const PropertyTree* base) {
    auto result = std::make_shared<PropertyTree>();
    if (!patch) return result;
    result->HasSequentialLayout = patch->HasSequentialLayout;
    for (const auto& [key, subtree] : patch->PropertyTrees()) {
        const PropertyTree* c = FindTree(counter, key);
        const PropertyTree* b = FindTree(base, key);
        // A subtree known to neither side is answered by a single null leaf instead of a tree of
        // nulls.
        if (!c && !b)
            result->AddProperty(key.str(), NullLeaf());
        else
            result->AddPropertyTree(key.str(), ThreeWayMerge(subtree.get(), c, b));
    }
    for (const auto& [key, property] : patch->Properties()) {
        // A value set where the document holds a subtree changes nothing
        // (the merge refuses it), so undoing it must not remove that subtree.
        if (!counter || !FindLeaf(counter, key)) {
            if (counter ? FindTree(counter, key) : FindTree(base, key)) continue;
        }
        PropertyTree::PropertyPtr before = FindLeaf(counter, key);
        if (!before) before = FindLeaf(base, key);
        // The old value and its JSON kind go into a new leaf. Sharing the document's own leaf
        // would let a later update of the document change the counter-patch as well.
        result->AddProperty(
            key.str(), before ? std::make_shared<JsonProperty>(before->Value(),
                                                         Serialization::Json::KindOf(*before))
                        : NullLeaf());
    }
    return result;
}

// Works in three stages: parse and check, merge into the document, save. Until the document is
// captured nothing lasting has changed, so early refusals simply return; from then on every
// failure travels as an exception to the single catch block, which takes back what was done.
bool ConfigTools::ApplyPatch(std::string_view text, bool save, std::shared_ptr<Config> document) {
    // The id is a digest of the raw text, so the same values with different spacing count as a new
    // patch.
    const std::string id = GetChecksum(text);
    const bool saved = FileUtility::FileExists(LastPatchFileName, PatchFilesTargetDirectory);
    const std::string savedId = engine::Prefs::GetString(LastPatchIdPrefsKey);
    // False here means that nothing was done, not that something failed. The file must exist as
    // well, since a matching id alone does not show that the patch is still stored.
    if (!savedId.empty() && savedId == id && saved) {
        Log::Info("New patch is identical to currently applied one");
        return false;
    }
    if (!document) document = Core::Config();
    if (!document) document = LoadConfig();

    std::optional<Config::Snapshot> snapshot;
    FileBefore counterFile{LastCounterPatchFileName}, patchFile{LastPatchFileName};
    const std::string idBefore = savedId;
    const std::string digestBefore = engine::Prefs::GetString(PatchedConfigHashPrefsKey);
    bool prefsTouched = false;
    // Whatever a failed step had done is taken back, latest first.
    auto takeBack = [&] {
        // Preferences are rewritten only if the save reached them; the files check their own flags
        // and the document needs a snapshot, so this can run after a failure at any step.
        if (prefsTouched) {
            engine::Prefs::SetString(LastPatchIdPrefsKey, idBefore);
            engine::Prefs::SetString(PatchedConfigHashPrefsKey, digestBefore);
        }
        patchFile.Restore();
        counterFile.Restore();
        if (snapshot) document->Restore(*snapshot);
    };
    const char* stage = "parse";
    try {
        Step("parse");
        std::shared_ptr<PropertyTree> patch;
        try {
            patch = JsonParser::ParseJsonToPropertyTree(text);
        } catch (const rt::Exception& e) {
            Log::ErrorFormat("Unable to apply patch. Invalid json format. Details in exception:\n{0}",
                             e.Message());
            return false;
        }

        // True when a stored patch belongs to this build's document. Its changes are then taken to
        // be in the document already and have to be undone along with applying the new patch.
        const bool live = saved && digestBefore == GetConfigHash();
        std::shared_ptr<PropertyTree> previousCounter;
        if (live) {
            Step("read counter-patch");
            auto counterText = FileUtility::ReadTextFile(LastCounterPatchFileName,
                                                         PatchFilesTargetDirectory);
            try {
                if (counterText && !counterText->empty())
                    previousCounter = JsonParser::ParseJsonToPropertyTree(*counterText);
            } catch (const rt::Exception&) {
            }
            // A missing, empty or unparsable counter-patch ends here alike. Without it the values
            // from before the last patch are unknown, so the new patch is refused.
            if (!previousCounter) {
                Log::Error(
                    "Can't load last patch's counter-patch. To prevent data corruption, merge "
                    "won't happen!");
                return false;
            }
        }

        // Before the merge below changes the previous counter-patch.
        std::shared_ptr<PropertyTree> counter;
        // With a live patch the previous counter-patch takes precedence over the document. If a
        // shipped as 1 and the last patch made it 5, a new patch setting a to 9 must record 1, not
        // 5, as the value to return to.
        if (save)
            counter = ThreeWayMerge(patch.get(), live ? previousCounter.get() : document.get(),
                                    document.get());
        // After a live patch, values only it had changed go back first.
        const PropertyTree* toApply = patch.get();
        if (live) {
            // Laying the new patch over the old counter-patch gives one tree that undoes and
            // applies in a single update. With an old counter {a:1} and a new patch {b:9} it
            // becomes {a:1, b:9}: a goes back and b is set.
            previousCounter->Update(*patch);
            toApply = previousCounter.get();
        }

        stage = "apply";
        // Captured from the tree that is really merged, which may touch more keys than the patch,
        // and before the update, so that a failure inside it can be reverted.
        snapshot = document->Capture(*toApply);
        Step("apply");
        document->Update(*toApply);

        if (save) {
            stage = "save";
            // Both old texts are read before either file is written, so each can be put back
            // whichever write fails.
            counterFile.text = FileUtility::ReadTextFile(LastCounterPatchFileName,
                                                         PatchFilesTargetDirectory);
            patchFile.text = FileUtility::ReadTextFile(LastPatchFileName, PatchFilesTargetDirectory);
            Step("write counter-patch");
            counterFile.touched = true;
            // A failed write is reported by the return value; throwing turns it into the same path
            // as the other failures.
            if (!FileUtility::WriteTextFile(LastCounterPatchFileName,
                                            JsonParser::GetJsonFromPropertyTree(*counter),
                                            PatchFilesTargetDirectory))
                throw rt::IOException("The counter-patch could not be written.");
            Step("write patch");
            patchFile.touched = true;
            if (!FileUtility::WriteTextFile(LastPatchFileName, text, PatchFilesTargetDirectory))
                throw rt::IOException("The patch could not be written.");
            Step("store preferences");
            prefsTouched = true;
            engine::Prefs::SetString(LastPatchIdPrefsKey, id);
            // This digest is what ApplyStoredPatch compares at load, so the patch is replayed only
            // for a build with the same document hash.
            engine::Prefs::SetString(PatchedConfigHashPrefsKey, GetConfigHash());
        }
        return true;
    } catch (...) {
        // Runs before the messages, because the second one states that the configuration is
        // unchanged.
        takeBack();
        if (std::string_view(stage) == "save")
            Log::Error("Could not save patch on the disk because of I/O Exception");
        Log::ErrorFormat("The config patch was not applied; the configuration is unchanged:\n{0}",
                         rt::DescribeException(std::current_exception()));
        return false;
    }
}

}  // namespace Quorvane
