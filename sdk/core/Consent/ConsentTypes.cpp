/*
 * Turns consent types and answers into text and tells single types from combinations. SingleName
 * is the base for the rest: a null from it marks none, a combination or an unknown value, and
 * ToString builds combinations out of it by walking SingleConsentTypes.
 */
#include "sdk/core/Consent/ConsentTypes.h"

namespace Quorvane::Privacy {

namespace {
const char* SingleName(ConsentType t) {
    switch (t) {
        case ConsentType::PrivacyPolicy:
            return "PrivacyPolicy";
        case ConsentType::Analytics:
            return "Analytics";
        case ConsentType::Profiling:
            return "Profiling";
        case ConsentType::AdvertisingIdentifier:
            return "AdvertisingIdentifier";
        case ConsentType::Over16YearsOld:
            return "Over16YearsOld";
        default:
            return nullptr;
    }
}
}  // namespace

// The order of this list is the order of names in a combination's text, so 3 reads "PrivacyPolicy,
// Analytics".
const std::vector<ConsentType>& SingleConsentTypes() {
    static const std::vector<ConsentType> all = {
        ConsentType::PrivacyPolicy, ConsentType::Analytics, ConsentType::Profiling,
        ConsentType::AdvertisingIdentifier, ConsentType::Over16YearsOld};
    return all;
}

bool IsSingleConsentType(ConsentType t) {
    return SingleName(t) != nullptr;
}

std::string ToString(ConsentType t) {
    if (t == ConsentType::None) return "None";
    if (t == ConsentType::All) return "All";
    if (const char* n = SingleName(t)) return n;
    std::string out;
    for (ConsentType single : SingleConsentTypes())
        if (HasAny(t, single)) out += (out.empty() ? "" : ", ") + std::string(SingleName(single));
    // Bits outside the known types, as an enumeration writes them: the number.
    if (int32_t rest = int32_t(t) & ~31) {
        // The names gathered so far are dropped: 33 has bit 32 left after masking, so the text is
        // "33", not "PrivacyPolicy".
        return std::to_string(int32_t(t));
    }
    return out;
}

std::string ToString(ConsentStatus s) {
    switch (s) {
        case ConsentStatus::Unknown:
            return "Unknown";
        case ConsentStatus::Granted:
            return "Granted";
        case ConsentStatus::Denied:
            return "Denied";
    }
    // Reached by a number cast to the type, such as 7, which gives "7".
    return std::to_string(int32_t(s));
}

}  // namespace Quorvane::Privacy
