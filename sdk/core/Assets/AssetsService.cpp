/*
 * Turns a resource name or a URL into a local file and, for load requests, on into a texture or
 * bundle. Named resources pass through Resolve, which gives the variant, the download key and the
 * cache path; LoadConfigured then looks in memory, packaged files, cache and server in that order
 * and hands a found file to LoadFile. URLs take the shorter way through LoadTemporary. Downloads
 * of named resources stay in downloads_ until their callbacks release them, so a variant has one
 * registered transfer at a time. InitializeService must come first, since name lookups throw
 * without a configuration node.
 */
#include "sdk/core/Assets/AssetsService.h"

#include <algorithm>

#include "engine/bundles/AssetBundle.h"
#include "engine/platform/Files.h"
#include "runtime/core/Exceptions.h"
#include "runtime/core/Threads.h"
#include "runtime/format/CompositeFormat.h"
#include "sdk/core/Assets/Cache.h"
#include "sdk/core/Configuration/Config.h"
#include "sdk/core/Engine/Application.h"
#include "sdk/core/Exceptions.h"
#include "sdk/core/Log.h"
#include "sdk/core/Services/Core.h"
#include "sdk/core/Utility/FileUtility.h"

namespace Quorvane::Assets {

namespace {

using Utility::FileUtility;
using Utility::TargetDirectory;

// Brings its own leading space, so callers append it directly after the quoted resource name. A
// variant without an identifier adds nothing to the text.
std::string VariantSuffix(const AssetsResourceVariant& v) {
    std::string id = v.Identifier();
    return id.empty() ? std::string() : " variant \"" + id + "\"";
}

}  // namespace

bool AssetsService::InitializeService() {
    // The preset node wins over the configuration document, and a node with default values is the
    // last resort, so configNode_ is set from here until DeinitializeService.
    configNode_ = presetNode_;
    if (!configNode_) {
        if (auto config = Core::Config())
            configNode_ = config->GetDeserializedPropertyTree<Config::AssetsConfigNode>(
                Config::AssetsConfigNode::ConfigKey);
    }
    if (!configNode_) configNode_ = std::make_shared<Config::AssetsConfigNode>();
    // Default variants do not carry over from an earlier run; they have to be added after each
    // start.
    defaultVariants_.clear();
    *running_ = true;
    // Takes the configuration, so it has to come after the fallbacks above have settled the node.
    Cache::ClearCache(*configNode_);
    return true;
}

// The order matters: downloads are cancelled while the flag is still true, so their callbacks can
// release their entries; then the map is emptied, the run marked as stopped and the configuration
// dropped.
void AssetsService::DeinitializeService() {
    defaultVariants_.clear();
    // The loop walks a copy because cancelling can lead to a failure callback that erases its
    // entry from downloads_, which would invalidate the loop's iterator.
    auto downloads = downloads_;
    for (auto& [key, request] : downloads)
        if (request && request->State() == AssetRequestState::Downloading)
            request->CancelDownload();
    downloads_.clear();
    *running_ = false;
    // InitializeService sets only this new flag to true, so after a restart a late callback from
    // the earlier run cannot take the new run for its own.
    running_ = std::make_shared<bool>(false);  // callbacks of this run see it stopped
    configNode_.reset();
}

void AssetsService::AddDefaultVariant(const std::string& variantIdentifier) {
    // Duplicates are kept and change nothing, because GetVariant only asks whether an identifier
    // is in the list.
    defaultVariants_.push_back(variantIdentifier);
}

// Matches the exact name and returns the first hit if two resources share an identifier. The
// reference points into configNode_, so it is valid only while that node lives and its resource
// list is unchanged.
AssetsResource& AssetsService::FindResource(const std::string& name) {
    if (configNode_)
        for (auto& r : configNode_->resources)
            if (r.identifier == name) return r;
    throw rt::ArgumentException(
        rt::Format("Could not find resource named \"{0}\" in Assets config.", name));
}

AssetsResourceVariant& AssetsService::GetVariant(AssetsResource& resource, const Variant& variant) {
    // A named variant must match exactly and does not fall back to the default one. Naming a
    // variant on a resource that has none therefore throws.
    if (variant) {
        for (auto& v : resource.variants)
            if (v.identifier && *v.identifier == *variant) return v;
        throw rt::ArgumentException("Variant with identifier \"" + *variant +
                                    "\" does not exist in \"" + resource.identifier +
                                    "\" resource.");
    }
    if (!resource.HasVariants()) return resource.defaultVariant;
    // The order of the resource's own variants decides, not the order in which defaults were
    // added: with variants hd, sd and defaults sd, hd the result is hd. Variants without an
    // identifier are skipped.
    for (auto& v : resource.variants)
        if (v.identifier && std::find(defaultVariants_.begin(), defaultVariants_.end(),
                                      *v.identifier) != defaultVariants_.end())
            return v;
    throw rt::ArgumentException("Resource with identifier \"" + resource.identifier +
                                "\" contains at least one variant. None from default variants "
                                "were found. Use GetVariant with variantName instead.");
}

std::string AssetsService::GetVariantUrl(const AssetsResourceVariant& variant) const {
    // The variant's own server replaces the shared one when it is not empty. Only if both are
    // empty does the call throw.
    std::string server = variant.customServerConfig.url;
    if (server.empty() && configNode_) server = configNode_->serverConfig.url;
    if (server.empty()) throw rt::ArgumentException("Server url cannot be empty.");
    return AssetsUtility::CombineUri(server, variant.serverRelativePath.value_or(""));
}

AssetsService::Target AssetsService::Resolve(const std::string& resource, const Variant& variant) {
    AssetsResource& r = FindResource(resource);
    AssetsResourceVariant& v = GetVariant(r, variant);
    // The newline keeps the two identifiers apart, so that ab with c and a with bc get different
    // keys. A variant without an identifier gives a key that ends in the newline.
    return {&r, &v, r.identifier + "\n" + v.Identifier(), AssetsUtility::GetVariantCachePath(r, v)};
}

bool AssetsService::IsUpToDateInStreamingAssets(const AssetsResourceVariant& v) const {
    // A newer packaged version is accepted: required version 3 is met by 3 or 4 but not by 2. The
    // disk is asked last, only when path and version already fit.
    return v.streamingAssetsPath && !v.streamingAssetsPath->empty() &&
           v.versionInStreamingAssets >= v.requiredVersion &&
           FileUtility::FileExists(*v.streamingAssetsPath, TargetDirectory::StreamingAssets);
}

bool AssetsService::MoveLegacy(const Target& t, const std::string& suffix) {
    std::string legacy = AssetsUtility::GetLegacyCachePath(*t.variant);
    // There is nothing to move without a legacy path, when it equals the current path, or when the
    // old copy is below the required version. False therefore says nothing about the file at
    // cachePath, which callers check themselves.
    if (legacy.empty() || legacy == t.cachePath ||
        !Cache::IsCachedVersionUpToDate(legacy, t.variant->requiredVersion))
        return false;
    Log::InfoFormat("Moving resource \"{0}\"{1} to the new path...", t.resource->identifier,
                    suffix);
    try {
        Cache::MoveFile(legacy, t.cachePath);
    } catch (const rt::IOException& e) {
        // A failed move is logged and not passed on, so the caller continues as if there were no
        // legacy copy.
        Log::Error(e.what());
        return false;
    }
    return true;
}

bool AssetsService::IsDownloadingResource(const std::string& resource, const Variant& variant) {
    // Temporary downloads are not registered in downloads_ and so are not seen here. An unknown
    // resource or variant throws instead of giving false.
    return downloads_.count(Resolve(resource, variant).key) > 0;
}

std::shared_ptr<IAssetRequest> AssetsService::GetCurrentDownloadRequest(const std::string& resource,
                                                                        const Variant& variant) {
    auto it = downloads_.find(Resolve(resource, variant).key);
    // Null also covers a request that has finished its transfer and is now loading the file,
    // because LoadConfigured releases the entry before LoadFile.
    return it == downloads_.end() ? nullptr : it->second;
}

void AssetsService::CancelDownload(const std::string& resource, const Variant& variant) {
    auto it = downloads_.find(Resolve(resource, variant).key);
    // Having nothing to cancel is only worth a warning, while an unknown resource has already
    // thrown in Resolve.
    if (it == downloads_.end()) {
        if (variant)
            Log::WarningFormat(
                "There is no asset download request being active for the resource: {0} with "
                "variant {1}.",
                resource, *variant);
        else
            Log::WarningFormat(
                "There is no asset download request being active for the resource: {0}.", resource);
        return;
    }
    // The copied pointer keeps the request alive if cancelling erases its map entry.
    auto request = it->second;
    if (request->State() == AssetRequestState::Downloading) request->CancelDownload();
}

bool AssetsService::IsResourceUpToDate(const std::string& resource, const Variant& variant) {
    Target t = Resolve(resource, variant);
    // A copy at the legacy path does not count here; DownloadResource and LoadConfigured call
    // MoveLegacy for that.
    return IsUpToDateInStreamingAssets(*t.variant) ||
           Cache::IsCachedVersionUpToDate(t.cachePath, t.variant->requiredVersion);
}

void AssetsService::DeleteCachedResource(const std::string& resource, const Variant& variant) {
    // Only the cached copy goes. A packaged copy that meets the required version still makes
    // IsResourceUpToDate true afterwards.
    Cache::DeleteFile(Resolve(resource, variant).cachePath, true);
}

std::string AssetsService::GetCachedResourcePath(const std::string& resource,
                                                 const Variant& variant) {
    // Tells where the file belongs, without checking that it exists.
    return FileUtility::GetGlobalPathToFile(Resolve(resource, variant).cachePath,
                                            TargetDirectory::PersistentDataPath);
}

std::shared_ptr<AssetFileDownloadRequest> AssetsService::MakeDownload(const std::string& url,
                                                                      const std::string& path,
                                                                      uint32_t version,
                                                                      bool temporary) const {
    // Temporary downloads get here without Resolve, so the node may be null; the fallback equals
    // the default in AssetsConfigNode.
    int32_t timeout = configNode_ ? configNode_->timeout : 60000;
    return std::make_shared<AssetFileDownloadRequest>(url, path, version, timeout, temporary);
}

void AssetsService::DownloadResource(const std::string& resource, const Variant& variant,
                                     ProgressCallback progress, DownloadCallback succeeded,
                                     DownloadCallback failed) {
    // Resource, variant and server url are settled first, so a wrong configuration throws to the
    // caller instead of calling failed. The url is needed even for a cached file, because the
    // request object handed to succeeded is built with it.
    Target t = Resolve(resource, variant);
    std::string url = GetVariantUrl(*t.variant);
    std::string suffix = VariantSuffix(*t.variant);
    // MoveLegacy runs only when no current copy was found. Success is then reported with a request
    // finalized without a transfer, so succeeded gets the same kind of argument as after a real
    // download.
    if (IsResourceUpToDate(resource, variant) || MoveLegacy(t, suffix)) {
        auto d = MakeDownload(url, t.cachePath, t.variant->requiredVersion, false);
        if (progress) progress(1.0f);
        d->Finalize(true);
        if (succeeded) succeeded(d);
        return;
    }
    // A second caller is not attached to the running transfer. It gets a failed request of its own
    // before this call returns, and the registered one goes on undisturbed.
    if (downloads_.count(t.key)) {
        auto d = MakeDownload(url, t.cachePath, t.variant->requiredVersion, false);
        // A refusal carries its own code and text, never the success code.
        d->FailWithoutTransfer(
            *AssetsRequestStatusCode::GetMessage(AssetsRequestStatusCode::AlreadyDownloading),
            AssetsRequestStatusCode::AlreadyDownloading);
        if (progress) progress(1.0f);
        if (failed) failed(d);
        return;
    }
    auto request = std::make_shared<AssetRequest>();
    request->SetState(AssetRequestState::Downloading);
    // Registered before StartDownload, so that the callbacks find the entry to erase even if they
    // run at once.
    downloads_[t.key] = request;
    auto d = MakeDownload(url, t.cachePath, t.variant->requiredVersion, false);
    request->SetFileDownloadRequest(d);
    Log::InfoFormat("Downloading resource \"{0}\"{1} from remote server...", t.resource->identifier,
                    suffix);
    std::weak_ptr<bool> alive = running_;
    // Erases the entry only if the run that made it is still going and the entry still holds this
    // request. Without the second test a late callback could drop a newer download of the same
    // variant.
    auto release = [this, alive, key = t.key, request] {
        auto a = alive.lock();
        if (!a || !*a) return;
        auto it = downloads_.find(key);
        if (it != downloads_.end() && it->second == request) downloads_.erase(it);
    };
    d->StartDownload(
        [request, progress](float p) {
            request->SetProgress(p);
            if (progress) progress(p);
        },
        [request, release, succeeded](const std::shared_ptr<IAssetFileDownloadRequest>& r) {
            request->SetStatusCode(AssetsRequestStatusCode::Success);
            request->Finish(true);
            // Released before succeeded is called, so that callback may ask for the same variant
            // again without being refused as a duplicate.
            release();
            if (succeeded) succeeded(r);
        },
        [request, release, failed](const std::shared_ptr<IAssetFileDownloadRequest>& r) {
            // A cancelled request is already finished and keeps its own error and status. The
            // entry is still released and failed is still called.
            if (!request->IsDone()) {
                request->SetError(r->Error());
                request->SetStatusCode(r->StatusCode());
                request->Finish(false);
            }
            release();
            if (failed) failed(r);
        });
}

void AssetsService::DownloadTemporaryResource(const std::string& url, uint32_t resourceVersion,
                                              ProgressCallback progress, DownloadCallback succeeded,
                                              DownloadCallback failed) {
    if (url.empty()) {
        Log::ErrorFormat("Invalid url `{0}`.", url);
        if (progress) progress(1.0f);
        // There is no request object for an empty url, so failed must accept null.
        if (failed) failed(nullptr);
        return;
    }
    bool upToDate = false;
    // A path with upToDate still false means an outdated copy, which is removed further down; no
    // path means nothing is cached for the url.
    auto cached = Cache::GetCachedFilePathForUrl(url, resourceVersion, upToDate);
    if (upToDate) {
        Cache::TouchFile(*cached);
        if (progress) progress(1.0f);
        auto d = MakeDownload(url, *cached, resourceVersion, true);
        d->Finalize(true);
        if (succeeded) succeeded(d);
        return;
    }
    // An outdated copy goes first, record and all, so the new one is saved
    // under the plain name and gains its own extension once.
    if (cached) Cache::DeleteFile(*cached, false);
    Log::InfoFormat("Downloading resource \"{0}\" from remote server...", url);
    auto d = MakeDownload(url, AssetsUtility::GetTemporaryBaseName(url), resourceVersion, true);
    // This transfer is not entered in downloads_, so CancelDownload does not reach it and a second
    // call for the same url is not refused.
    d->StartDownload(std::move(progress), std::move(succeeded), std::move(failed));
}

bool AssetsService::IsTemporaryResourceUpToDate(const std::string& url, uint32_t resourceVersion) {
    bool upToDate = false;
    Cache::GetCachedFilePathForUrl(url, resourceVersion, upToDate);
    return upToDate;
}

void AssetsService::DeleteTemporaryResource(const std::string& url) {
    // The lookup needs somewhere to put the record; only the path is used here.
    std::shared_ptr<AssetMetadata> record;
    Cache::DeleteFile(AssetsUtility::GetTemporaryCachePathForUrl(url, record), false);
}

std::optional<std::string> AssetsService::GetCachedTemporaryResourcePath(const std::string& url) {
    std::shared_ptr<AssetMetadata> record;
    std::string path = AssetsUtility::GetTemporaryCachePathForUrl(url, record);
    // The lookup gives a path even when nothing is recorded for the url, so the record decides. No
    // version is compared; IsTemporaryResourceUpToDate answers that question.
    if (!record) return std::nullopt;
    return FileUtility::GetGlobalPathToFile(path, TargetDirectory::PersistentDataPath);
}

namespace {
// Subscribes before loading starts, because a request can finish inside the load call, for
// instance a texture read from the cache. The ended callback may then run before the caller holds
// the returned pointer.
template <class R, class Callback>
std::shared_ptr<R> MakeRequest(Callback ended, Callback progressUpdated) {
    auto request = std::make_shared<R>();
    if (ended) request->Finished().Subscribe(std::move(ended));
    if (progressUpdated) request->ProgressUpdated().Subscribe(std::move(progressUpdated));
    return request;
}
}  // namespace

std::shared_ptr<ITextureRequest> AssetsService::LoadTexture(const std::string& resource,
                                                            const Variant& variant,
                                                            TextureCallback ended,
                                                            TextureCallback progressUpdated) {
    // Resolve throws before a request exists, so a wrong name reaches the caller as an exception,
    // while failed transfers and unreadable files are reported through the request.
    Target t = Resolve(resource, variant);
    auto request = MakeRequest<TextureRequest>(std::move(ended), std::move(progressUpdated));
    LoadConfigured(request, t);
    return request;
}

std::shared_ptr<IBundleRequest> AssetsService::LoadBundle(const std::string& resource,
                                                          const Variant& variant,
                                                          BundleCallback ended,
                                                          BundleCallback progressUpdated) {
    Target t = Resolve(resource, variant);
    auto request = MakeRequest<BundleRequest>(std::move(ended), std::move(progressUpdated));
    LoadConfigured(request, t);
    return request;
}

std::shared_ptr<ITextureRequest> AssetsService::LoadTemporaryTexture(
    const std::string& url, uint32_t resourceVersion, TextureCallback ended,
    TextureCallback progressUpdated) {
    auto request = MakeRequest<TextureRequest>(std::move(ended), std::move(progressUpdated));
    LoadTemporary(request, url, resourceVersion);
    return request;
}

std::shared_ptr<IBundleRequest> AssetsService::LoadTemporaryBundle(const std::string& url,
                                                                   uint32_t resourceVersion,
                                                                   BundleCallback ended,
                                                                   BundleCallback progressUpdated) {
    auto request = MakeRequest<BundleRequest>(std::move(ended), std::move(progressUpdated));
    LoadTemporary(request, url, resourceVersion);
    return request;
}

// Each source that can serve the request returns at once, so the later ones are tried only when
// the earlier ones have nothing suitable.
void AssetsService::LoadConfigured(const std::shared_ptr<AssetRequest>& request, const Target& t) {
    const AssetsResourceVariant& v = *t.variant;
    std::string suffix = VariantSuffix(v);
    if (auto bundleRequest = std::dynamic_pointer_cast<BundleRequest>(request)) {
        // Only a bundle with a resourceName can be found in memory, and no version is compared.
        // This comes before the file sources because loading a bundle that is already loaded can
        // fail.
        if (v.resourceName && !v.resourceName->empty()) {
            if (auto loaded = engine::AssetBundle::Find(*v.resourceName)) {
                Log::InfoFormat("Loading asset bundle \"{0}\" from memory...", *v.resourceName);
                bundleRequest->SetBundle(loaded);
                request->Finish(true);
                return;
            }
        }
    }
    if (IsUpToDateInStreamingAssets(v)) {
        // The packaged version is at least the required one here, so this catches only newer
        // files: required 2 with packaged 3 warns and still loads the packaged file.
        if (v.requiredVersion < v.versionInStreamingAssets)
            Log::WarningFormat(
                "Resource \"{0}\"{1} version in streaming assets is higher than required. It can "
                "cause unexpected error in future updates.",
                t.resource->identifier, suffix);
        Log::InfoFormat("Loading resource \"{0}\"{1} from streaming assets...",
                        t.resource->identifier, suffix);
        LoadFile(request, *v.streamingAssetsPath, TargetDirectory::StreamingAssets);
        return;
    }
    // A successful move leaves a current file at cachePath, so the cache check is skipped.
    // Otherwise that check decides between loading and downloading.
    if (!MoveLegacy(t, suffix) && !Cache::IsCachedVersionUpToDate(t.cachePath, v.requiredVersion)) {
        // A duplicate is reported through the request, not by an exception, and the entry stays
        // with the request that came first.
        if (downloads_.count(t.key)) {
            request->SetError(
                "Another request is already downloading the resource variant. Check if any "
                "request is downloading the variant before starting the download. ");
            request->SetStatusCode(AssetsRequestStatusCode::AlreadyDownloading);
            request->Finish(false);
            return;
        }
        // Asked for only when a transfer is needed, so packaged and cached resources load without
        // a server url. It comes before the registration, so an exception leaves no entry behind.
        std::string url = GetVariantUrl(v);
        Log::InfoFormat("Downloading resource \"{0}\"{1} from remote server...",
                        t.resource->identifier, suffix);
        downloads_[t.key] = request;
        request->SetState(AssetRequestState::Downloading);
        auto d = MakeDownload(url, t.cachePath, v.requiredVersion, false);
        request->SetFileDownloadRequest(d);
        std::weak_ptr<bool> alive = running_;
        // Works as in DownloadResource but also returns whether the run is still going, because
        // the success callback needs the service afterwards.
        auto release = [this, alive, key = t.key, request] {
            auto a = alive.lock();
            if (!a || !*a) return false;
            auto it = downloads_.find(key);
            if (it != downloads_.end() && it->second == request) downloads_.erase(it);
            return true;
        };
        d->StartDownload(
            [request](float p) { request->SetProgress(p); },
            [this, request, release](const std::shared_ptr<IAssetFileDownloadRequest>& r) {
                // Release comes first so that the entry goes even when the request was cancelled
                // meanwhile. The service is used only past this test, since it may have stopped or
                // been destroyed.
                if (!release() || request->IsDone()) return;
                LoadFile(request, r->DownloadedFileLocation(), TargetDirectory::PersistentDataPath);
            },
            [request, release](const std::shared_ptr<IAssetFileDownloadRequest>& r) {
                release();
                if (request->IsDone()) return;  // cancelled: already finished
                request->SetError(r->Error());
                request->SetStatusCode(r->StatusCode());
                request->SetState(AssetRequestState::Idle);
                request->Finish(false);
            });
        return;
    }
    Log::InfoFormat("Loading resource \"{0}\"{1} from local cache...", t.resource->identifier,
                    suffix);
    LoadFile(request, t.cachePath, TargetDirectory::PersistentDataPath);
}

void AssetsService::LoadTemporary(const std::shared_ptr<AssetRequest>& request,
                                  const std::string& url, uint32_t version) {
    bool upToDate = false;
    // Looked up here although DownloadTemporaryResource does it too, because a current file can be
    // loaded directly without a download object.
    auto cached = Cache::GetCachedFilePathForUrl(url, version, upToDate);
    if (upToDate) {
        Log::InfoFormat("Will load resource '{0}' from local cache under path '{1}'.", url,
                        *cached);
        Cache::TouchFile(*cached);
        LoadFile(request, *cached, TargetDirectory::PersistentDataPath);
        return;
    }
    Log::InfoFormat("Will download resource '{0}' from remote server.", url);
    request->SetState(AssetRequestState::Downloading);
    std::weak_ptr<bool> alive = running_;
    DownloadTemporaryResource(
        url, version, [request](float p) { request->SetProgress(p); },
        [this, request, alive](const std::shared_ptr<IAssetFileDownloadRequest>& r) {
            auto a = alive.lock();
            if (!a || !*a || request->IsDone()) return;
            // The location is taken from the finished download, not from the name asked for,
            // because a temporary file gains its extension when it is saved.
            LoadFile(request, r->DownloadedFileLocation(), TargetDirectory::PersistentDataPath);
        },
        [request](const std::shared_ptr<IAssetFileDownloadRequest>& r) {
            if (request->IsDone()) return;
            // Null arrives when the url was empty, so error and status are copied only when there
            // is an object to read them from.
            if (r) {
                request->SetError(r->Error());
                request->SetStatusCode(r->StatusCode());
            }
            request->Finish(false);
        });
}

// The request's dynamic type picks the loader. A texture is finished before this returns, while a
// bundle is finished by a later step on the main thread.
void AssetsService::LoadFile(const std::shared_ptr<AssetRequest>& request, const std::string& path,
                             TargetDirectory target) {
    request->SetState(AssetRequestState::Loading);
    if (auto texture = std::dynamic_pointer_cast<TextureRequest>(request)) {
        auto bytes = FileUtility::ReadBinaryFile(path, target);
        // A file that cannot be read and bytes that cannot be decoded end in the same error.
        auto decoded = bytes ? engine::Texture2D::Decode(*bytes) : nullptr;
        if (!decoded) {
            request->SetError(
                "Requested texture cannot be loaded. Make sure it is encoded as jpg or png.");
            request->SetStatusCode(AssetsRequestStatusCode::ResourceLoadFailed);
            request->Finish(false);
            return;
        }
        // Set before Finish, so that handlers of the Finished event find the texture in place.
        texture->SetTexture(decoded);
        Log::InfoFormat("Loaded Texture from path {0}.", path);
        request->SetStatusCode(AssetsRequestStatusCode::Success);
        request->Finish(true);
        return;
    }
    if (auto bundle = std::dynamic_pointer_cast<BundleRequest>(request)) {
        std::string file;
        // The bundle loader takes a full path, and the two folders are resolved in different ways.
        // If SafeJoin gives no path, file stays empty.
        if (target == TargetDirectory::StreamingAssets) {
            if (auto p = engine::SafeJoin(Engine::Application::StreamingAssetsPath(), path))
                file = p->string();
        } else {
            file = FileUtility::GetGlobalPathToFile(path, target);
        }
        LoadBundleFile(bundle, file);
        return;
    }
    // Reached only by a request that is neither texture nor bundle. The state leaves Loading again
    // and the caller gets an exception, not a finished request.
    request->SetState(AssetRequestState::Idle);
    Exceptions::Throw(rt::ArgumentException(
        "Unsupported AssetRequest type: " + std::string(typeid(*request).name()) + "."));
}

namespace {

// Follows one bundle load, checking once a frame: each check hands the next
// to the following drain of the main-thread queue.
struct BundlePoll : std::enable_shared_from_this<BundlePoll> {
    // Held strongly, so the request and the engine's load last until the final step even if the
    // caller drops its pointer.
    std::shared_ptr<BundleRequest> request;
    std::shared_ptr<engine::AssetBundleCreateRequest> load;
    std::weak_ptr<bool> alive;

    // The posted closure owns the poll and is all that keeps it alive between steps. A step that
    // posts nothing more lets the poll go.
    void Schedule(void (BundlePoll::*step)()) {
        rt::MainThreadQueue::Main().Post(
            [self = shared_from_this(), step] { (self.get()->*step)(); });
    }
    void Check() {
        auto a = alive.lock();
        // Tested before the load itself, so a bundle that completes after the stop is unloaded and
        // not handed to the request.
        if (!a || !*a || Core::IsDeinitializing()) {
            // Stopping: the request fails and whatever still arrives is let go.
            Release();
            request->SetProgress(0.0f);
            request->SetBundle(nullptr);
            request->SetError(
                *AssetsRequestStatusCode::GetMessage(AssetsRequestStatusCode::ClientClosedRequest));
            request->SetStatusCode(AssetsRequestStatusCode::ClientClosedRequest);
            request->Finish(false);
            return;
        }
        // Each check either posts the next one or finishes the request, so the poll finishes it
        // once.
        if (!load->IsDone()) {
            request->SetProgress(load->Progress());
            Schedule(&BundlePoll::Check);
            return;
        }
        auto bundle = load->Bundle();
        if (!bundle) {
            request->SetError(
                "Requested asset bundle cannot be loaded. Make sure it has not been loaded "
                "already.");
            request->SetStatusCode(AssetsRequestStatusCode::ResourceLoadFailed);
            request->Finish(false);
            return;
        }
        request->SetBundle(bundle);
        request->SetStatusCode(AssetsRequestStatusCode::Success);
        request->Finish(true);
    }
    // The load is not cancelled, so this keeps posting itself until the load is done and then
    // unloads what came. It ignores the alive flag because it has to go on after the stop.
    void Release() {
        if (!load->IsDone()) {
            Schedule(&BundlePoll::Release);
        } else if (auto b = load->Bundle()) {
            b->Unload();
        }
    }
};

}  // namespace

void AssetsService::LoadBundleFile(const std::shared_ptr<BundleRequest>& request,
                                   const std::string& file) {
    auto poll = std::make_shared<BundlePoll>();
    poll->request = request;
    poll->load = engine::AssetBundle::LoadFromFileAsync(file);
    poll->alive = running_;
    // The first check is posted as well, so even a load that is done at once finishes its request
    // only after this call.
    poll->Schedule(&BundlePoll::Check);
}

}  // namespace Quorvane::Assets
