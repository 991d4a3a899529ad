#pragma once
// The consent vocabulary shared by the SDK: which consent, and its answer.
// Their names are part of stored keys and of log texts.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Quorvane::Privacy {

enum class ConsentType : int32_t {
    None = 0,
    PrivacyPolicy = 1,
    Analytics = 2,
    Profiling = 4,
    AdvertisingIdentifier = 8,
    Over16YearsOld = 16,
    All = 31,
};

enum class ConsentStatus : int32_t { Unknown = 0, Granted = 1, Denied = 2 };

constexpr ConsentType operator|(ConsentType a, ConsentType b) {
    return ConsentType(int32_t(a) | int32_t(b));
}
constexpr ConsentType operator&(ConsentType a, ConsentType b) {
    return ConsentType(int32_t(a) & int32_t(b));
}
constexpr ConsentType operator~(ConsentType a) {
    return ConsentType(~int32_t(a) & 31);
}
constexpr bool HasAny(ConsentType set, ConsentType t) {
    return int32_t(set & t) != 0;
}
constexpr bool Contains(ConsentType set, ConsentType t) {
    return (set & t) == t;
}

// The five single types in ascending value.
const std::vector<ConsentType>& SingleConsentTypes();
bool IsSingleConsentType(ConsentType t);
// A named value by its name, any other combination as its single types in
// value order joined by ", " ("PrivacyPolicy, Analytics").
std::string ToString(ConsentType t);
std::string ToString(ConsentStatus s);

struct ConsentState {
    ConsentType consentType = ConsentType::None;  // one single type
    ConsentStatus consentStatus = ConsentStatus::Unknown;
    friend bool operator==(const ConsentState&, const ConsentState&) = default;
};

// Either an error (non-empty) or the answered states.
struct ConsentViewResult {
    std::optional<std::string> Error;
    std::optional<std::vector<ConsentState>> ConsentsStates;

    static ConsentViewResult Failure(std::string error) { return {std::move(error), std::nullopt}; }
    static ConsentViewResult Success(std::vector<ConsentState> states) {
        return {std::nullopt, std::move(states)};
    }
    bool HasError() const { return Error && !Error->empty(); }
};

}  // namespace Quorvane::Privacy
