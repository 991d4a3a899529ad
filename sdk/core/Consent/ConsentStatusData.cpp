/*
 * Reads and writes consent statuses through a store whose class is chosen by name. The controller
 * creates that store and also works without one: reads then give Unknown, writes do nothing and
 * saves give false. The status of the advertising identifier is read from its own service instead,
 * whose changes are raised on the controller's event. Of the two stores here, one keeps a number
 * per type in the engine's preferences, while the other answers Unknown and only logs.
 * WaitForInitialization has to finish before statuses are relied on.
 */
#include "sdk/core/Consent/ConsentStatusData.h"

#include "engine/prefs/Prefs.h"
#include "runtime/core/Exceptions.h"
#include "sdk/core/AdvertisingId/IAdvertisingIdService.h"
#include "sdk/core/Exceptions.h"
#include "sdk/core/Log.h"
#include "sdk/core/Services/Contracts/DeclaredServices.h"
#include "sdk/core/Services/Core.h"
#include "sdk/core/Utility/ReflectionUtility.h"

namespace Quorvane::Privacy::Data {

// The key contains the text of the type, so a change of that text in ToString would leave saved
// answers under a key that is no longer read.
std::string ConsentStatusDataUtility::GetConsentStatusPrefKey(ConsentType consentType) {
    return "consent_status_" + ToString(consentType);
}

// ---- preferences -------------------------------------------------------------------

rt::Task<void> PreferencesConsentStatusData::WaitForInitialization() {
    return rt::Task<void>::CompletedTask();
}

ConsentStatus PreferencesConsentStatusData::GetConsentStatus(ConsentType consentType) {
    int32_t v =
        engine::Prefs::GetInt(ConsentStatusDataUtility::GetConsentStatusPrefKey(consentType), 0);
    // A value no status has (a damaged or edited file) counts as no answer.
    if (v < 0 || v > 2) return ConsentStatus::Unknown;
    // Only 0 to 2 get here; a stored 3 has already become Unknown. A further status needs a higher
    // limit above, and the existing numbers must keep their meaning because saved answers hold
    // them.
    return ConsentStatus(v);
}

void PreferencesConsentStatusData::SetConsentStatus(ConsentType consentType,
                                                    ConsentStatus consentStatus) {
    engine::Prefs::SetInt(ConsentStatusDataUtility::GetConsentStatusPrefKey(consentType),
                          int32_t(consentStatus));
}

rt::Task<bool> PreferencesConsentStatusData::SaveConsentStatuses() {
    return rt::Task<bool>::FromResult(engine::Prefs::Save());
}

// ---- data service ------------------------------------------------------------------

DataServiceConsentStatusData::DataServiceConsentStatusData() {
    // An exception from here is caught by the ConsentStatusController constructor, which then runs
    // without a store.
    if (!Core::GetService<Quorvane::Data::IDataService>())
        Exceptions::Throw(rt::InvalidOperationException(
            "DataServiceConsentStatusData requires Data module that is not installed. Either "
            "install Data module or change '$consentStatusDataTypeName' in '$ConsentConfigNode'."));
}

bool DataServiceConsentStatusData::Validate() const {
    if (!Core::GetService<Quorvane::Data::IDataService>()) {
        Log::ErrorFormat("{0} not found. Make sure Data module is installed when using '{1}'.",
                         "IDataService", "DataServiceConsentStatusData");
        return false;
    }
    // The data service has no containers in this program.
    Log::ErrorFormat(
        "{0} requires '{1}' to be set. Setting/Getting status of consents will not work.",
        "DataServiceConsentStatusData", "DefaultLocalContainerKey");
    return false;
}

rt::Task<void> DataServiceConsentStatusData::WaitForInitialization() {
    return rt::Task<void>::CompletedTask();
}
ConsentStatus DataServiceConsentStatusData::GetConsentStatus(ConsentType) {
    // Called for its log entry only; the result does not change the answer, so each type reads as
    // unanswered.
    Validate();
    return ConsentStatus::Unknown;
}
void DataServiceConsentStatusData::SetConsentStatus(ConsentType, ConsentStatus) {
    Validate();
}
rt::Task<bool> DataServiceConsentStatusData::SaveConsentStatuses() {
    // False tells the caller that nothing was saved.
    return rt::Task<bool>::FromResult(false);
}

// ---- controller --------------------------------------------------------------------

ConsentStatusController::ConsentStatusController(const std::string& consentStatusDataTypeName) {
    const rt::TypeInfo* expected = rt::TypeRegistry::Instance().Of<IConsentStatusData>();
    std::shared_ptr<rt::Object> created;
    // The class name comes from the configuration, so a failed creation is expected here. An empty
    // name, an exception and an object of another type all end in a null store and the logged
    // error below.
    try {
        if (expected && !consentStatusDataTypeName.empty())
            created.reset(
                Utility::ReflectionUtility::CreateInstance(consentStatusDataTypeName, *expected)
                    .release());
    } catch (...) {
        created.reset();
    }
    consentStatusData_ = std::dynamic_pointer_cast<IConsentStatusData>(created);
    if (!consentStatusData_)
        Log::ErrorFormat(
            "{0} could not create instance of '{1}'. Consent statuses won't be saved. Check '{2}'",
            "ConsentStatusController", consentStatusDataTypeName, "ConsentConfigNode");

    advertisingId_ = Core::GetService<AdvertisingId::IAdvertisingIdService>();
    if (advertisingId_) {
        auto* changed = &consentStatusChanged_;
        advertisingIdSubscription_ =
            advertisingId_->ConsentStatusChanged().SubscribeScoped([changed](ConsentStatus status) {
                // The service reports a status without a type. The type is added here, so
                // listeners get this change in the same form as the others.
                changed->Raise(ConsentType::AdvertisingIdentifier, status);
            });
    }
}

ConsentStatus ConsentStatusController::GetConsentStatus(ConsentType consentType) {
    // Answered from the service's cached status and never from the store; without the service it
    // is Unknown.
    if (consentType == ConsentType::AdvertisingIdentifier)
        return advertisingId_ ? advertisingId_->GetCachedConsentStatus() : ConsentStatus::Unknown;
    return consentStatusData_ ? consentStatusData_->GetConsentStatus(consentType)
                              : ConsentStatus::Unknown;
}

void ConsentStatusController::SetConsentStatus(ConsentType consentType,
                                               ConsentStatus consentStatus) {
    if (consentStatusData_) consentStatusData_->SetConsentStatus(consentType, consentStatus);
}

rt::Task<bool> ConsentStatusController::SaveConsentStatuses() {
    return consentStatusData_ ? consentStatusData_->SaveConsentStatuses()
                              : rt::Task<bool>::FromResult(false);
}

// Waits first for the advertising identifier lookup, then for the store. The outcome of the lookup
// is not examined; the returned task fails only if the store's own wait does.
rt::Task<void> ConsentStatusController::WaitForInitialization() {
    rt::TaskCompletionSource<void> done;
    // The continuations hold the store and the completion source, not the controller, so they can
    // still run after the controller is destroyed.
    auto store = consentStatusData_;
    auto afterAdvertisingId = [store, done]() mutable {
        if (!store) {
            done.TrySetResult();
            return;
        }
        rt::Task<void> wait = store->WaitForInitialization();
        wait.OnCompleted(
            [wait, done]() mutable {
                // A failed wait must be passed on as well, or the returned task would never
                // complete.
                if (wait.IsFaulted())
                    done.TrySetException(wait.Exception());
                else
                    done.TrySetResult();
            },
            rt::InlineExecutor::Instance());
    };
    // Without the service there is no lookup to wait for, so the store's wait starts at once.
    if (!advertisingId_) {
        afterAdvertisingId();
        return done.GetTask();
    }
    rt::Task<AdvertisingId::AdvertisingIdInfo> answer;
    try {
        answer = advertisingId_->GetAdvertisingIdInfoAsync();
    } catch (...) {
        // The answer is only waited for; a lookup that cannot start holds
        // nothing up.
        Log::ErrorFormat("ConsentStatusController advertising identifier lookup failed:\n{0}",
                         rt::DescribeException(std::current_exception()));
        afterAdvertisingId();
        return done.GetTask();
    }
    // The inline executor adds no thread change of its own; ConsentService moves to the main
    // thread when it continues on the returned task.
    answer.OnCompleted(std::move(afterAdvertisingId), rt::InlineExecutor::Instance());
    return done.GetTask();
}

}  // namespace Quorvane::Privacy::Data
