#pragma once
// Number conventions of a culture, and the process-wide current culture used
// by composite formatting. The current culture starts as the invariant one
// (deterministic on every machine) until the application sets another.

#include <memory>
#include <string>
#include <string_view>

namespace rt {

struct CultureData {
    std::string name;               // "" for the invariant culture, else e.g. "de-DE"
    std::string twoLetterLanguage;  // ISO 639-1, "iv" for the invariant culture
    std::string decimalSeparator = ".";
    std::string groupSeparator = ",";
    std::string currencySymbol = "\xC2\xA4";  // U+00A4
    std::string negativeSign = "-";
    std::string positiveSign = "+";
    std::string percentSymbol = "%";
    std::string nanSymbol = "NaN";
    std::string positiveInfinity = "Infinity";
    std::string negativeInfinity = "-Infinity";
};

class Culture {
public:
    explicit Culture(CultureData data) : d_(std::move(data)) {}

    const std::string& Name() const { return d_.name; }
    const std::string& TwoLetterISOLanguageName() const { return d_.twoLetterLanguage; }
    const std::string& DecimalSeparator() const { return d_.decimalSeparator; }
    const std::string& GroupSeparator() const { return d_.groupSeparator; }
    const std::string& CurrencySymbol() const { return d_.currencySymbol; }
    const std::string& NegativeSign() const { return d_.negativeSign; }
    const std::string& PositiveSign() const { return d_.positiveSign; }
    const std::string& PercentSymbol() const { return d_.percentSymbol; }
    const std::string& NaNSymbol() const { return d_.nanSymbol; }
    const std::string& PositiveInfinitySymbol() const { return d_.positiveInfinity; }
    const std::string& NegativeInfinitySymbol() const { return d_.negativeInfinity; }
    bool IsInvariant() const { return d_.name.empty(); }

    static const Culture& Invariant();
    static std::shared_ptr<const Culture> InvariantPtr();
    // A known culture by name, ignoring letter case ("pt-br" finds "pt-BR");
    // "" is the invariant culture; null when the name is unknown. The table
    // holds a language-only culture for every language it has with a region.
    static std::shared_ptr<const Culture> Find(std::string_view name);

    // Thread-safe; null sets the invariant culture.
    static std::shared_ptr<const Culture> Current();
    static void SetCurrent(std::shared_ptr<const Culture> culture);

private:
    CultureData d_;
};

// Sets the current culture for a scope (tests), then restores the previous one.
class ScopedCulture {
public:
    explicit ScopedCulture(std::shared_ptr<const Culture> c) : previous_(Culture::Current()) {
        Culture::SetCurrent(std::move(c));
    }
    explicit ScopedCulture(std::string_view name) : ScopedCulture(Culture::Find(name)) {}
    ~ScopedCulture() { Culture::SetCurrent(std::move(previous_)); }
    ScopedCulture(const ScopedCulture&) = delete;
    ScopedCulture& operator=(const ScopedCulture&) = delete;

private:
    std::shared_ptr<const Culture> previous_;
};

}  // namespace rt
