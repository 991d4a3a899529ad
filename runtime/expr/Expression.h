#pragma once
// Arithmetic over numeric text, for designer-authored formulas. The
// vocabulary is closed: + - * / ^, a leading -, parentheses, the constants PI
// and e, and sqrt abs ln floor ceiling round sin cos tan asin acos atan atan2
// min max rnd. Nothing else (no variables, comparisons, assignment or other
// functions) is accepted. Failures come back as a result, never as an exception.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace rt {

// Uniform numbers between 0 and 1, drawn by rnd. The caller decides the source so
// that runs can be seeded; without one, rnd is an error.
using UniformSource = std::function<double()>;

struct ExpressionResult {
    bool ok = false;
    double value = 0.0;
    std::string error;  // empty when ok

    explicit operator bool() const { return ok; }
};

// One text, checked and parsed once, evaluated as often as needed; rnd draws
// anew on each evaluation. Main thread only (evaluation reuses its state).
class ParsedExpression {
public:
    explicit ParsedExpression(std::string_view text, UniformSource random = {});
    ~ParsedExpression();
    ParsedExpression(const ParsedExpression&) = delete;
    ParsedExpression& operator=(const ParsedExpression&) = delete;

    const std::string& Text() const;
    ExpressionResult Evaluate() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// rnd() draws a source number u, rnd(x) gives u * x, rnd(a, b) gives a + u * (b - a).
// round rounds half to even; trigonometry works in radians; ln is the natural
// logarithm; min and max take one or more arguments.
class ExpressionEvaluator {
public:
    explicit ExpressionEvaluator(UniformSource random = {});

    ExpressionResult Evaluate(std::string_view text) const;

private:
    UniformSource random_;
};

inline ExpressionResult EvaluateExpression(std::string_view text, UniformSource random = {}) {
    return ExpressionEvaluator(std::move(random)).Evaluate(text);
}

}  // namespace rt
