#pragma once
// The click and impression targets the service runs every click and
// impression through (the first that answers true ends the chain), and the
// filters that keep ads of installed applications out.

#include <memory>

#include "runtime/http/HttpClient.h"
#include "sdk/crosspromo/AdUnit.h"

namespace Quorvane::CrossPromo {

// Hands a URL to the system to open; refused (false, with a warning) unless
// it is a web address or a store page.
bool OpenPromotedUrl(const std::string& url);

class RedirectAndOpenStoreClickTarget : public IClickTarget {
public:
    static constexpr const char* StoreWebHost = "play.google.com";
    int32_t Priority() const override { return 80; }
    void Initialize() override;
    void Deinitialize() override {}
    rt::Task<bool> ExecuteClick(AdUnit adUnit, const DisplayedAdInfo& adInfo) override;

private:
    std::shared_ptr<rt::http::HttpClient> client_;
};

class DefaultClickTarget : public IClickTarget {
public:
    int32_t Priority() const override { return -1000; }
    void Initialize() override;
    void Deinitialize() override {}
    rt::Task<bool> ExecuteClick(AdUnit adUnit, const DisplayedAdInfo& adInfo) override;

private:
    std::shared_ptr<rt::http::HttpClient> client_;
};

class DefaultImpressionTarget : public IImpressionTarget {
public:
    int32_t Priority() const override { return 0; }
    void Initialize() override {}
    void Deinitialize() override {}
    rt::Task<bool> ExecuteImpression(AdUnit adUnit, const DisplayedAdInfo& adInfo) override;

private:
    std::shared_ptr<rt::http::HttpClient> client_ = std::make_shared<rt::http::HttpClient>();
};

// Asks the device's package manager whether the promoted application is
// installed; an installed one is not shown. A failure of the bridge lets the
// ad through.
class LocalAdFilter : public IAdFilter {
public:
    void Initialize() override {}
    void Deinitialize() override {}
    bool CanShowAd(const AdFilterArgs& args) override;
};

class EditorAdFilter : public IAdFilter {
public:
    void Initialize() override {}
    void Deinitialize() override {}
    bool CanShowAd(const AdFilterArgs&) override { return true; }
};

}  // namespace Quorvane::CrossPromo
