#pragma once
// A component setting scaled by the owner's stats: an expression over the
// setting's own base value ("b") and the stats' variable names, evaluated and
// cached in Value.

#include <cstdint>
#include <memory>
#include <string>

namespace rt {
class ParsedExpression;
}

namespace Gearkit::Actors {

class Actor;
class ActorStatProvider;

template <class T>
class StatScale {
public:
    virtual ~StatScale() = default;

    // 0 (Value untouched) without an actor, a stat provider or an expression;
    // -1 (Value untouched, error logged) when the text cannot be evaluated.
    virtual T Evaluate(const Actor* actor);
    // The evaluator's number as this scale's kind; -1 when it doesn't fit.
    virtual T CastResult(double result) = 0;
    // The expression with "b" and every stat name replaced by numbers.
    virtual std::string ParseExpression(const ActorStatProvider& provider) const;

    T BaseValue{};
    std::string Expression;
    T Value{};

private:
    // The last text evaluated, parsed; the text changes only with the stats.
    std::shared_ptr<const rt::ParsedExpression> parsed_;
};

class IntStatScale : public StatScale<int32_t> {
public:
    int32_t CastResult(double result) override;

    float Multiplier = 1.0f;
};

class FloatStatScale : public StatScale<float> {
public:
    float CastResult(double result) override;

    float Multiplier = 1.0f;
};

extern template class StatScale<int32_t>;
extern template class StatScale<float>;

}  // namespace Gearkit::Actors
