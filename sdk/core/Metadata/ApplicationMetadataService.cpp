/*
 * Keeps the device's culture and region in one mutex-guarded state and picks the privacy policy
 * and terms addresses by the device language. SystemLocaleProvider::Initialize asks Java for the
 * default locale and stores what it finds; until then readers get the invariant culture and a
 * region worked out from the environment. The service takes its config node in InitializeService,
 * and each address request then matches the current culture's language against the localised
 * entries before turning to the top-level address.
 */
#include "sdk/core/Metadata/ApplicationMetadataService.h"

#include <cstdlib>
#include <mutex>

#include "android/AndroidJava.h"
#include "android/Classes.h"
#include "engine/platform/Application.h"
#include "sdk/core/Configuration/Config.h"
#include "sdk/core/Log.h"
#include "sdk/core/Metadata/SystemLocaleProvider.h"
#include "sdk/core/Services/Core.h"

namespace Quorvane::Metadata {

namespace {
// ISO 3166-1 alpha-2, the officially assigned codes.
constexpr std::string_view kRegions =
    "AD AE AF AG AI AL AM AO AQ AR AS AT AU AW AX AZ BA BB BD BE BF BG BH BI BJ BL BM BN BO BQ BR "
    "BS BT BV BW BY BZ CA CC CD CF CG CH CI CK CL CM CN CO CR CU CV CW CX CY CZ DE DJ DK DM DO DZ "
    "EC EE EG EH ER ES ET FI FJ FK FM FO FR GA GB GD GE GF GG GH GI GL GM GN GP GQ GR GS GT GU GW "
    "GY HK HM HN HR HT HU ID IE IL IM IN IO IQ IR IS IT JE JM JO JP KE KG KH KI KM KN KP KR KW KY "
    "KZ LA LB LC LI LK LR LS LT LU LV LY MA MC MD ME MF MG MH MK ML MM MN MO MP MQ MR MS MT MU MV "
    "MW MX MY MZ NA NC NE NF NG NI NL NO NP NR NU NZ OM PA PE PF PG PH PK PL PM PN PR PS PT PW PY "
    "QA RE RO RS RU RW SA SB SC SD SE SG SH SI SJ SK SL SM SN SO SR SS ST SV SX SY SZ TC TD TF TG "
    "TH TJ TK TL TM TN TO TR TT TV TW TZ UA UG UM US UY UZ VA VC VE VG VI VN VU WF WS YE YT ZA ZM "
    "ZW";

// Changes ASCII letters alone, so the result does not depend on the process's C locale.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

struct LocaleState {
    std::mutex mutex;
    std::shared_ptr<const rt::Culture> culture = rt::Culture::InvariantPtr();
    std::shared_ptr<const RegionInfo> region;
};
// Built on first use, so a call made during another file's static initialisation still finds a
// ready mutex and culture.
LocaleState& State() {
    static LocaleState s;
    return s;
}
}  // namespace

std::shared_ptr<const RegionInfo> RegionInfo::Find(const std::string& code) {
    std::string c = Upper(code);
    if (c.size() != 2) return nullptr;
    // Codes sit three characters apart, two letters and a space. The bound i + 2 lets the last
    // code, which has no space after it, still be compared.
    for (size_t i = 0; i + 2 <= kRegions.size(); i += 3)
        if (kRegions.substr(i, 2) == c) return std::make_shared<RegionInfo>(c);
    return nullptr;
}

std::shared_ptr<const RegionInfo> RegionInfo::CurrentRegion() {
    // The first variable that is set and not empty decides, even when it names no known region:
    // LC_ALL=C gives US although LANG may hold de_DE.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (!v || !*v) continue;
        std::string name(v);
        // Cuts off the encoding and modifier: "en_GB.UTF-8" becomes "en_GB", and the part after
        // the underscore gives GB.
        name = name.substr(0, name.find_first_of(".@"));
        auto us = name.find('_');
        if (us != std::string::npos)
            if (auto r = Find(name.substr(us + 1))) return r;
        break;
    }
    return std::make_shared<RegionInfo>("US");
}

std::shared_ptr<const rt::Culture> SystemLocaleProvider::CultureInfo() {
    std::lock_guard lock(State().mutex);
    // The shared pointer is copied under the lock, so a caller's culture stays alive when
    // Initialize or Reset replaces it.
    return State().culture;
}

std::shared_ptr<const RegionInfo> SystemLocaleProvider::RegionInfo() {
    {
        // The inner scope releases the lock before the environment is read. That fallback is not
        // stored, so it is worked out again on each call until Initialize has set a region.
        std::lock_guard lock(State().mutex);
        if (State().region) return State().region;
    }
    return Metadata::RegionInfo::CurrentRegion();
}

void SystemLocaleProvider::Initialize() {
    std::shared_ptr<const rt::Culture> culture;
    // Inside this struct the plain name RegionInfo means the method, so the class needs its
    // namespace in front.
    std::shared_ptr<const Metadata::RegionInfo> region;
    android::AndroidJavaObject locale;
    try {
        android::AndroidJavaClass cls(android::names::Locale);
        locale = cls.CallStatic<android::AndroidJavaObject>("getDefault");
        cls.Dispose();
        if (locale.IsNull()) {
            culture = rt::Culture::Current();
            region = Metadata::RegionInfo::CurrentRegion();
        } else {
            std::string country = locale.Call<std::string>("getCountry");
            region = Metadata::RegionInfo::Find(country);
            // A locale without a country, or with one missing from the table, takes its region
            // from the environment.
            if (!region) region = Metadata::RegionInfo::CurrentRegion();
            std::string language = locale.Call<std::string>("getLanguage");
            // For German in Austria this tries "de-AT" first and then "de". If neither is found,
            // culture stays null and the stored one is kept.
            culture = rt::Culture::Find(language + "-" + country);
            if (!culture) culture = rt::Culture::Find(language);
        }
    } catch (const std::exception& e) {
        Log::ErrorFormat("SystemLocaleProvider could not read the device locale: {0}", e.what());
    }
    locale.Dispose();
    // Locked after the Java calls, so readers are not held up by them. A value left null by an
    // exception or a failed lookup does not overwrite the stored one; a region found before the
    // exception is still kept.
    std::lock_guard lock(State().mutex);
    if (culture) State().culture = std::move(culture);
    if (region) State().region = std::move(region);
}

void SystemLocaleProvider::Reset() {
    std::lock_guard lock(State().mutex);
    State().culture = rt::Culture::InvariantPtr();
    State().region.reset();
}

// ---- the service -------------------------------------------------------------------

bool Configuration::ApplicationMetadataConfigNode::UpgradeVersion() {
    // After one upgrade the field holds the v2 address, so a second call returns false and changes
    // nothing.
    if (advertisingAttributionReportEndpoint != LegacyAttributionReportEndpoint) return false;
    advertisingAttributionReportEndpoint = std::string(DefaultAttributionReportEndpoint);
    return true;
}

bool ApplicationMetadataService::InitializeService() {
    engineApplicationIdentifier_ = engine::Application::Identifier();
    if (auto config = Core::Config())
        configNode_ =
            config->GetDeserializedPropertyTree<Configuration::ApplicationMetadataConfigNode>(
                Configuration::ApplicationMetadataConfigNode::ConfigKey);
    // Without a configuration or a stored node the defaults apply, so configNode_ is set once this
    // returns.
    if (!configNode_)
        configNode_ = std::make_shared<Configuration::ApplicationMetadataConfigNode>();
    return true;
}

// The pointer leads into configNode_'s vector and is valid as long as that vector is unchanged.
// The first matching entry wins, and the language is read on each call, so a later Initialize
// takes effect at once.
const LocalizedPrivacyPolicyUrls* ApplicationMetadataService::LocalizedEntry() const {
    if (!configNode_ || configNode_->localizedUrls.empty()) return nullptr;
    std::string language = Lower(SystemLocaleProvider::CultureInfo()->TwoLetterISOLanguageName());
    for (const auto& e : configNode_->localizedUrls)
        if (Lower(e.isoLanguageCode) == language) return &e;
    return nullptr;
}

std::optional<std::string> ApplicationMetadataService::GetPrivacyPolicyUrl() {
    // A matching language entry decides alone; the top-level address is consulted when no entry
    // matches.
    if (const auto* e = LocalizedEntry()) return e->privacyPolicyUrl ? e->privacyPolicyUrl : "";
    return configNode_ ? configNode_->privacyPolicyUrl : std::nullopt;
}

std::optional<std::string> ApplicationMetadataService::GetTermsOfServiceUrl() {
    if (const auto* e = LocalizedEntry()) return e->termsOfServiceUrl ? e->termsOfServiceUrl : "";
    return configNode_ ? configNode_->termsOfServiceUrl : std::nullopt;
}

}  // namespace Quorvane::Metadata
