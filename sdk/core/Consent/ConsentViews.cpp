/*
 * Shows the privacy popup through its Java class and turns its closing into a task of consent
 * answers. Show hooks a controller on a named proxy object, then configures and displays the
 * popup. The closing message reaches NativePopupClosed, whose event runs OnPopupClosed; that
 * removes the proxy and completes the task, and a continuation on the main thread builds the
 * answers. The shared Pending ties these steps together and limits a view to one open popup.
 */
#include "sdk/core/Consent/ConsentViews.h"

#include "android/AndroidJava.h"
#include "android/Classes.h"
#include "sdk/core/Configuration/Config.h"
#include "sdk/core/Log.h"
#include "sdk/core/Metadata/ApplicationMetadataService.h"
#include "sdk/core/Native/NativeProxyUtility.h"
#include "sdk/core/Services/Contracts/DeclaredServices.h"
#include "sdk/core/Services/Core.h"
#include "sdk/core/Threading/MainThreadExecutor.h"

namespace Quorvane::Privacy {

void PrivacyPolicyViewController::NativePopupClosed(const std::string&) {
    if (!popupClosed_.Empty()) popupClosed_.Raise();
}

struct PrivacyPolicyView::Pending {
    rt::TaskCompletionSource<bool> closed;
    rt::Subscription subscription;
};

namespace {
// Both arguments are copies on purpose: unsubscribing can release the lambda that holds Pending,
// and the completion source must still be usable after that.
void OnPopupClosed(rt::TaskCompletionSource<bool> closed, rt::Subscription subscription) {
    using Native::NativeProxyUtility;
    if (auto* c = NativeProxyUtility::GetNativeProxy<PrivacyPolicyViewController>(
            PrivacyPolicyView::ProxyObjectName))
        c->PopupClosed().Unsubscribe(subscription);
    NativeProxyUtility::RemoveNativeProxy<PrivacyPolicyViewController>(
        PrivacyPolicyView::ProxyObjectName);
    // Completed last, since a completed task lets Show start again, and the next popup must not
    // find its new proxy removed by this cleanup.
    closed.TrySetResult(true);
}
}  // namespace

rt::Task<ConsentViewResult> PrivacyPolicyView::Show(std::vector<ConsentState> consentsStates) {
    // pending_ stays set after a popup closes, so the task's state decides, not the pointer. A
    // refused call gets an ordinary result with an error, not an exception.
    if (pending_ && !pending_->closed.GetTask().IsCompleted())
        return rt::Task<ConsentViewResult>::FromResult(
            ConsentViewResult::Failure("Can't show multiple consent screens at once"));
    auto pending = std::make_shared<Pending>();
    pending_ = pending;

    auto* controller = Native::NativeProxyUtility::GetOrAddNativeProxy<PrivacyPolicyViewController>(
        ProxyObjectName);
    // The receiver holds the pending popup until it closes; when the receiver
    // goes first (the world ends), the popup's task ends as cancelled.
    if (controller)
        pending->subscription = controller->PopupClosed().Subscribe(
            [pending] { OnPopupClosed(pending->closed, pending->subscription); });

    // With no metadata service, or no address in it, the popup is still shown and gets empty
    // strings for the links.
    std::string privacyUrl, termsUrl;
    if (auto metadata = Core::GetService<Metadata::IApplicationMetadataService>()) {
        privacyUrl = metadata->GetPrivacyPolicyUrl().value_or("");
        termsUrl = metadata->GetTermsOfServiceUrl().value_or("");
    }
    std::shared_ptr<PrivacyPolicyViewConfigNode> node;
    if (auto config = Core::Config())
        node = config->GetDeserializedPropertyTree<PrivacyPolicyViewConfigNode>(
            PrivacyPolicyViewConfigNode::ConfigKey);
    if (!node) node = std::make_shared<PrivacyPolicyViewConfigNode>();

    try {
        android::AndroidJavaClass configure(android::names::PrivacyPopup);
        // The pause choice travels in a call of its own, so it has to come before the popup is
        // displayed.
        configure.CallStatic("ConfigureTosAndPrivacyPolicyPopup",
                             node->pauseEngineWhenDisplayingPopup);
        configure.Dispose();
        // The localisation service has no strings in this program, so the
        // node's texts serve.
        if (node->useLocalizationModule && !Core::GetService<Localization::ILocalizationService>())
            Log::Error(
                "There is no Localization module in the project. Check your Privacy Policy View "
                "Config Node.");
        android::AndroidJavaClass show(android::names::PrivacyPopup);
        // Arguments go by position and are all strings, so a swap would compile unnoticed: title,
        // content, terms label, privacy label, accept label, terms address, privacy address,
        // cancel message.
        show.CallStatic("ShowTosAndPrivacyPolicyPopup", node->popupTitleText,
                        node->popupContentText, node->termsOfServiceButtonLabelText,
                        node->privacyPolicyButtonLabelText, node->acknowledgeButtonLabelText,
                        termsUrl, privacyUrl, node->cancelMessageText);
        show.Dispose();
    } catch (...) {
        // This popup's task will not complete, so leaving pending_ set would make each later Show
        // on this view answer with the error about multiple screens.
        pending_.reset();
        if (controller) controller->PopupClosed().Unsubscribe(pending->subscription);
        Native::NativeProxyUtility::RemoveNativeProxy<PrivacyPolicyViewController>(ProxyObjectName);
        return rt::Task<ConsentViewResult>::FromException(std::current_exception());
    }

    rt::Task<bool> closed = pending->closed.GetTask();
    return closed.ContinueWith(
        [states = std::move(consentsStates)](const rt::Task<bool>& t) {
            (void)t.Result();
            std::vector<ConsentState> answers;
            for (const ConsentState& s : states) {
                // Asked with PrivacyPolicy Denied, Analytics Denied and Profiling Unknown, the
                // answers are Granted, Denied and Granted: closing the popup counts as acceptance,
                // except for the earlier Analytics refusal.
                bool keepRefusal = s.consentStatus == ConsentStatus::Denied &&
                                   s.consentType != ConsentType::PrivacyPolicy;
                answers.push_back(
                    {s.consentType, keepRefusal ? ConsentStatus::Denied : ConsentStatus::Granted});
            }
            return ConsentViewResult::Success(std::move(answers));
        },
        Threading::MainThreadExecutor::Instance());
}

}  // namespace Quorvane::Privacy
