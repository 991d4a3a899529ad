/*
 * Evaluates arithmetic text with muParser, limited to a fixed vocabulary. The text first passes
 * through Normalise, which rejects foreign characters and rewrites forms the library cannot read;
 * the result is given to a ClosedParser that knows just the functions, constants and operators
 * registered here. ParsedExpression keeps that parser, its random source and any early error
 * together, so one text can be evaluated repeatedly. ExpressionEvaluator builds a fresh
 * ParsedExpression for each call. Errors from either stage end up in an ExpressionResult through
 * Failure.
 */
#include "runtime/expr/Expression.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <numbers>
#include <string>

#include <muParserBase.h>

namespace rt {
namespace {

using mu::value_type;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool IsNameChar(char c) {
    return IsNameStart(c) || IsDigit(c);
}
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Numbers are read invariantly, whatever the process locale: digits with an
// optional fraction and exponent ("2", ".5", "1.5E+07").
int ReadNumber(const char* s, int* pos, value_type* out) {
    // from_chars would also take a leading minus, "inf" and "nan". Testing the first character
    // keeps the minus an operator and the words plain names.
    if (!IsDigit(s[0]) && s[0] != '.') return 0;
    const char* end = s + std::char_traits<char>::length(s);
    double v = 0.0;
    auto r = std::from_chars(s, end, v, std::chars_format::general);
    // Reached for a lone "." or a value out of range such as 1e999. Returning 0 with pos untouched
    // tells muParser that no number was recognised.
    if (r.ec != std::errc()) return 0;
    *pos += int(r.ptr - s);
    *out = v;
    return 1;
}

value_type Add(value_type a, value_type b) {
    return a + b;
}
value_type Sub(value_type a, value_type b) {
    return a - b;
}
value_type Mul(value_type a, value_type b) {
    return a * b;
}
// Dividing by zero is not an error: 1/0 gives infinity and 0/0 gives NaN, and Evaluate returns
// these with ok set.
value_type Div(value_type a, value_type b) {
    return a / b;
}
value_type Pow(value_type a, value_type b) {
    return std::pow(a, b);
}
value_type Neg(value_type a) {
    return -a;
}

value_type Sqrt(value_type a) {
    return std::sqrt(a);
}
value_type Abs(value_type a) {
    return std::fabs(a);
}
value_type Ln(value_type a) {
    return std::log(a);
}
value_type Floor(value_type a) {
    return std::floor(a);
}
value_type Ceiling(value_type a) {
    return std::ceil(a);
}
// nearbyint follows the default rounding mode, which is to nearest, ties to even.
value_type Round(value_type a) {
    return std::nearbyint(a);
}
value_type Sin(value_type a) {
    return std::sin(a);
}
value_type Cos(value_type a) {
    return std::cos(a);
}
value_type Tan(value_type a) {
    return std::tan(a);
}
value_type Asin(value_type a) {
    return std::asin(a);
}
value_type Acos(value_type a) {
    return std::acos(a);
}
value_type Atan(value_type a) {
    return std::atan(a);
}
value_type Atan2(value_type y, value_type x) {
    return std::atan2(y, x);
}

// Needs n of at least 1, as v[0] is read unconditionally. fmin prefers a number over NaN, so a NaN
// argument is ignored unless all of them are NaN; Max behaves likewise.
value_type Min(const value_type* v, int n) {
    value_type m = v[0];
    for (int i = 1; i < n; ++i) m = std::fmin(m, v[i]);
    return m;
}
value_type Max(const value_type* v, int n) {
    value_type m = v[0];
    for (int i = 1; i < n; ++i) m = std::fmax(m, v[i]);
    return m;
}

// Receives the UniformSource through muParser's user data pointer. The checks throw ParserError,
// which Evaluate turns into a failed result. With u = 0.5, rnd(4) gives 2 and rnd(2, 5) gives 3.5.
value_type Rnd(void* data, const value_type* v, int n) {
    const auto& random = *static_cast<const UniformSource*>(data);
    if (!random) throw mu::ParserError("rnd has no random source");
    if (n > 2) throw mu::ParserError("Too many parameters for function \"rnd\"");
    double u = random();
    if (n == 1) return u * v[0];
    return v[0] + u * (v[1] - v[0]);
}

// Starts from the bare base so that none of the library's default functions,
// constants or operators exist; only what is defined here can be called.
class ClosedParser final : public mu::ParserBase {
public:
    // ParserBase does not call these virtual initialisers itself, so they are run here. The
    // character sets come first because muParser checks each later name and operator against them.
    explicit ClosedParser(const UniformSource* random) : random_(random) {
        AddValIdent(ReadNumber);
        InitCharSets();
        InitFun();
        InitConst();
        InitOprt();
    }

protected:
    void InitCharSets() override {
        DefineNameChars("0123456789_abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
        DefineOprtChars("+-*/^");
        DefineInfixOprtChars("-");
    }
    void InitFun() override {
        DefineFun("sqrt", Sqrt);
        DefineFun("abs", Abs);
        DefineFun("ln", Ln);
        DefineFun("floor", Floor);
        DefineFun("ceiling", Ceiling);
        DefineFun("round", Round);
        DefineFun("sin", Sin);
        DefineFun("cos", Cos);
        DefineFun("tan", Tan);
        DefineFun("asin", Asin);
        DefineFun("acos", Acos);
        DefineFun("atan", Atan);
        DefineFun("atan2", Atan2);
        DefineFun("min", Min);
        DefineFun("max", Max);
        // Never folded at parse time: every call draws.
        DefineFunUserData("rnd", Rnd, const_cast<UniformSource*>(random_), false);
    }
    void InitConst() override {
        DefineConst("PI", std::numbers::pi);
        DefineConst("e", std::numbers::e);
    }
    void InitOprt() override {
        // Must precede the definitions below: muParser refuses to redefine a built-in operator
        // while the built-in ones are enabled. It also removes comparisons, logic and assignment.
        EnableBuiltInOprt(false);
        DefineOprt("+", Add, mu::prADD_SUB, mu::oaLEFT, true);
        DefineOprt("-", Sub, mu::prADD_SUB, mu::oaLEFT, true);
        DefineOprt("*", Mul, mu::prMUL_DIV, mu::oaLEFT, true);
        DefineOprt("/", Div, mu::prMUL_DIV, mu::oaLEFT, true);
        // Right associative, so 2^3^2 is 2^9 = 512.
        DefineOprt("^", Pow, mu::prPOW, mu::oaRIGHT, true);
        // The sign binds less tightly than the power operator, so -2^2 is -4.
        DefineInfixOprt("-", Neg, mu::prINFIX);
    }

private:
    // Not owned. It points at the source inside the Impl that holds this parser, and Rnd reads it
    // on each draw, so the address must stay valid as long as the parser lives.
    const UniformSource* random_;
};

// Checks the characters and rewrites two forms the library cannot read
// itself: a run of leading minus signs (as produced by substituting "-3" after
// a "-") collapses to its parity, and rnd() becomes rnd(1).
bool Normalise(std::string_view in, std::string& out, std::string& error) {
    // Remembers what came last, which decides whether a minus subtracts (after an operand) or is a
    // sign (anywhere else).
    enum class Prev { Start, Operand, Operator };
    Prev prev = Prev::Start;
    size_t i = 0;
    auto skipSpace = [&](size_t j) {
        while (j < in.size() && IsSpace(in[j])) ++j;
        return j;
    };
    while (i < in.size()) {
        char c = in[i];
        if (IsSpace(c)) {
            out += ' ';
            ++i;
        } else if (IsDigit(c) || c == '.') {
            size_t j = i;
            while (j < in.size() && (IsDigit(in[j]) || in[j] == '.')) ++j;
            // The exponent belongs to the number only if a digit follows. In "1.5E+07" the plus is
            // swallowed here and not seen as an operator; in "2e" the e is left to be read as a
            // name.
            if (j < in.size() && (in[j] == 'e' || in[j] == 'E')) {
                size_t k = j + 1;
                if (k < in.size() && (in[k] == '+' || in[k] == '-')) ++k;
                if (k < in.size() && IsDigit(in[k])) {
                    while (k < in.size() && IsDigit(in[k])) ++k;
                    j = k;
                }
            }
            out.append(in.substr(i, j - i));
            i = j;
            prev = Prev::Operand;
        } else if (IsNameStart(c)) {
            size_t j = i;
            while (j < in.size() && IsNameChar(in[j])) ++j;
            std::string_view name = in.substr(i, j - i);
            out.append(name);
            i = j;
            // Only an empty argument list is replaced, and since rnd(x) scales the draw by x, the
            // 1 leaves it unchanged. With arguments present, the main loop carries on from the
            // parenthesis.
            if (name == "rnd") {
                size_t k = skipSpace(i);
                if (k < in.size() && in[k] == '(') {
                    size_t m = skipSpace(k + 1);
                    if (m < in.size() && in[m] == ')') {
                        out += "(1)";
                        i = m + 1;
                    }
                }
            }
            prev = Prev::Operand;
        } else if (c == '-') {
            // After an operand one minus is emitted as subtraction, and the rest of the run is
            // then counted as signs. "5---3" becomes "5-3" because the two remaining signs cancel,
            // while "5--3" stays as it is, a subtraction followed by one sign.
            if (prev == Prev::Operand) {
                out += '-';
                ++i;
            } else {
                int signs = 0;
                size_t j = i;
                while (j < in.size() && in[j] == '-') {
                    ++signs;
                    j = skipSpace(j + 1);
                }
                if (signs % 2 == 1) out += '-';
                i = j;
            }
            prev = Prev::Operator;
        } else if (c == '+' || c == '*' || c == '/' || c == '^' || c == '(' || c == ',') {
            out += c;
            ++i;
            // An opening parenthesis or a comma counts as an operator too, because a minus after
            // it is a sign. A closing parenthesis ends an operand, so in "(1)-2" the minus
            // subtracts.
            prev = Prev::Operator;
        } else if (c == ')') {
            out += c;
            ++i;
            prev = Prev::Operand;
        } else {
            // The position is a zero-based byte offset into the text as given, not into the
            // rewritten copy.
            error =
                "Unexpected character '" + std::string(1, c) + "' at position " + std::to_string(i);
            return false;
        }
    }
    return true;
}

// Quotes the caller's text and not the normalised form, so that the message shows what was
// actually written.
ExpressionResult Failure(std::string message, std::string_view text) {
    ExpressionResult r;
    r.error = std::move(message) + " in \"" + std::string(text) + "\"";
    return r;
}

}  // namespace

// Lives on the heap, which keeps the address of random fixed for the parser. Members are destroyed
// in reverse order, so the parser goes before the source it points to; keep random declared first.
struct ParsedExpression::Impl {
    std::string text;
    UniformSource random;
    std::string error;  // from the character check; the parser is then unused
    std::unique_ptr<ClosedParser> parser;
};

ParsedExpression::ParsedExpression(std::string_view text, UniformSource random)
    : impl_(std::make_unique<Impl>()) {
    impl_->text = std::string(text);
    impl_->random = std::move(random);
    std::string normalised;
    // Leaves parser null with error set; Evaluate uses the null parser as the sign of a failed
    // construction.
    if (!Normalise(text, normalised, impl_->error)) return;
    try {
        impl_->parser = std::make_unique<ClosedParser>(&impl_->random);
        // Only hands over the text. Syntax errors come up on evaluation, so a successfully built
        // object can still yield a failure.
        impl_->parser->SetExpr(normalised);
    } catch (const mu::ParserError& e) {
        impl_->parser.reset();
        impl_->error = e.GetMsg();
    }
}

ParsedExpression::~ParsedExpression() = default;

const std::string& ParsedExpression::Text() const {
    return impl_->text;
}

ExpressionResult ParsedExpression::Evaluate() const {
    const std::string& text = impl_->text;
    if (!impl_->parser) return Failure(impl_->error.empty() ? "Evaluation failed" : impl_->error, text);
    try {
        // The first evaluation parses; later ones run the parsed form.
        double value = impl_->parser->Eval();
        // muParser accepts a comma list such as "1,2" at the top level and would return its last
        // value.
        if (impl_->parser->GetNumResults() != 1) return Failure("More than one result", text);
        ExpressionResult r;
        r.ok = true;
        r.value = value;
        return r;
    } catch (const mu::ParserError& e) {
        return Failure(e.GetMsg(), text);
    } catch (const std::exception& e) {
        // The random source is the caller's code and may throw types of its own; this handler and
        // the next keep them from escaping.
        return Failure(e.what(), text);
    } catch (...) {
        return Failure("Evaluation failed", text);
    }
}

ExpressionEvaluator::ExpressionEvaluator(UniformSource random) : random_(std::move(random)) {}

ExpressionResult ExpressionEvaluator::Evaluate(std::string_view text) const {
    // The source is copied for each call. A callable that stores its generator by value would
    // repeat the same draws each time, so it should refer to shared state instead.
    return ParsedExpression(text, random_).Evaluate();
}

}  // namespace rt
