/*
 * Turns a stat-driven setting into a number. Evaluate gets the owner's stat provider,
 * ParseExpression writes the base value and the stats into the expression as text, the parsed form
 * of that text is evaluated, and the subclass's CastResult applies its Multiplier. The parsed form
 * is kept between calls, so as long as the stats and the setting give the same text it is not
 * parsed again. RegisterStatScale describes both kinds to the type registry.
 */
#include "toolkit/Actors/StatScale.h"

#include <cmath>
#include <type_traits>

#include "engine/core/Debug.h"
#include "engine/core/Random.h"
#include "runtime/expr/Expression.h"
#include "toolkit/Actors/Actor.h"
#include "toolkit/Actors/ActorStatProvider.h"
#include "toolkit/Actors/NumberText.h"
#include "toolkit/RegisterTypes.h"

namespace Gearkit::Actors {
namespace {

// Ordinal replacement of every occurrence, left to right; replaced text is
// not searched again.
std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to) {
    // An empty search string is found at every position without moving pos forward, so the loop
    // below would never end.
    if (from.empty()) return text;
    std::string out;
    size_t pos = 0;
    for (;;) {
        size_t hit = text.find(from, pos);
        if (hit == std::string::npos) break;
        out.append(text, pos, hit - pos);
        out += to;
        pos = hit + from.size();
    }
    out.append(text, pos, std::string::npos);
    return out;
}

template <class T>
const char* KindName() {
    return std::is_same_v<T, int32_t> ? "IntStatScale" : "FloatStatScale";
}

void LogParseFailure(const char* kind, const std::string& text) {
    engine::Debug::LogError(std::string("[") + kind + "] Failed to parse value: " + text);
}

}  // namespace

template <class T>
T StatScale<T>::Evaluate(const Actor* actor) {
    if (!actor) return T{};
    const ActorStatProvider* provider = actor->StatProvider();
    if (!provider || Expression.empty()) return T{};
    std::string text = ParseExpression(*provider);
    // The text is rebuilt on each call and serves as the cache key: a changed stat, BaseValue or
    // Expression gives different text and so a new parse.
    if (!parsed_ || parsed_->Text() != text)
        parsed_ = std::make_shared<const rt::ParsedExpression>(
            text, [] { return double(engine::Random::Value()); });
    auto result = parsed_->Evaluate();
    if (!result) {
        engine::Debug::LogError(std::string("[") + KindName<T>() +
                                "] Failed to evaluate expression: " + result.error);
        return T(-1);
    }
    // Unlike the failure above, a -1 that CastResult returns for a number that doesn't fit is
    // stored in Value too.
    Value = CastResult(result.value);
    return Value;
}

template <class T>
std::string StatScale<T>::ParseExpression(const ActorStatProvider& provider) const {
    std::string base;
    if constexpr (std::is_same_v<T, int32_t>)
        base = IntText(BaseValue);
    else
        base = FloatText(BaseValue);
    // With BaseValue 10 and a stat "str" at 5, "b * 2 + str" becomes "10 * 2 + str" here and "10 *
    // 2 + 5" after the loop.
    std::string text = ReplaceAll(Expression, "b", base);
    for (const ActorAttribute* attribute : provider.ActorStatDefinitions()) {
        // An attribute missing from the data, or one without a name, names nothing.
        if (!attribute || attribute->variableName.empty()) continue;
        text = ReplaceAll(text, attribute->variableName,
                          IntText(provider.CalculateStatValue(attribute)));
    }
    return text;
}

int32_t IntStatScale::CastResult(double result) {
    std::string text = DoubleText(result);
    auto whole = ParseInt32(text);
    std::optional<int32_t> scaled;
    // The multiplier is applied before rounding: a whole 7 with Multiplier 1.5 is rounded from
    // 10.5. Text that gives no whole number and a product that cannot be rounded both leave scaled
    // empty and share the error path.
    if (whole) scaled = RoundHalfEvenToInt(Multiplier * float(*whole));
    if (!scaled) {
        LogParseFailure("IntStatScale", text);
        return -1;
    }
    return *scaled;
}

float FloatStatScale::CastResult(double result) {
    std::string text = DoubleText(result);
    auto parsed = ParseFloat(text);
    float scaled = parsed ? *parsed * Multiplier : 0.0f;
    // The finite check catches a product that overflows float, such as 3e38 times 2.
    if (!parsed || !std::isfinite(scaled)) {
        LogParseFailure("FloatStatScale", text);
        return -1.0f;
    }
    return scaled;
}

// The header declares these two instantiations extern and the member bodies are defined here, so
// other sources link against these. Another T needs a line in both places.
template class StatScale<int32_t>;
template class StatScale<float>;

}  // namespace Gearkit::Actors

namespace Gearkit {

namespace {
// S is the concrete scale rather than StatScale<T>, because each subclass declares its own
// Multiplier.
template <class S>
void RegisterScale(rt::TypeRegistry& reg, std::string name) {
    reg.Register<S>(std::move(name), "Gearkit")
        .Flags(rt::TypeFlags::Struct)
        .Field("BaseValue", &S::BaseValue)
        .Field("Expression", &S::Expression)
        .Field("Value", &S::Value)
        .Field("Multiplier", &S::Multiplier);
}
}  // namespace

void RegisterStatScale(rt::TypeRegistry& reg) {
    RegisterScale<Actors::IntStatScale>(reg, "Gearkit.Actors.IntStatScale");
    RegisterScale<Actors::FloatStatScale>(reg, "Gearkit.Actors.FloatStatScale");
}

}  // namespace Gearkit
