#pragma once
// Composite formatting in the platform's grammar: "{index[,alignment][:format]}"
// with "{{" and "}}" for braces. Text is UTF-8; alignment counts UTF-16 code
// units as the platform does and never truncates.

#include <concepts>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "runtime/core/Formattable.h"
#include "runtime/core/Reflected.h"
#include "runtime/core/TypeRegistry.h"
#include "runtime/format/Culture.h"

namespace rt {

// A non-owning view of one format argument; it must not outlive the value it
// was made from (formatting happens inside the call).
//
// Text forms: null → ""; bool → "True"/"False"; characters as themselves;
// numbers by their format (NumberFormat.h); enums by member name (flags enums
// as "A, B", the number when no member matches); Formattable → ToString();
// another rt::Reflected → its registered full name; std::exception →
// "System.Exception: what()".
class FormatArg {
public:
    enum class Kind : uint8_t {
        Null,
        Bool,
        Char,
        Int,
        UInt,
        Float,
        Double,
        String,
        Enum,
        Object,
        Formattable,
        StdException
    };

    FormatArg() = default;  // null
    FormatArg(std::nullptr_t) {}
    template <class B>
    requires std::same_as<B, bool> FormatArg(B b) : kind_(Kind::Bool) { u_.b = b; }
    // A char above 0x7F is one byte of a UTF-8 sequence, not a character: it
    // formats as U+FFFD.
    FormatArg(char c) : kind_(Kind::Char) {
        u_.c = static_cast<unsigned char>(c) < 0x80 ? char32_t(c) : 0xFFFD;
    }
    FormatArg(char16_t c) : kind_(Kind::Char) { u_.c = c; }
    FormatArg(char32_t c) : kind_(Kind::Char) { u_.c = c; }
    template <std::integral I>
    requires(!std::same_as<I, bool> && !std::same_as<I, char> && !std::same_as<I, char16_t> &&
             !std::same_as<I, char32_t> && !std::same_as<I, wchar_t> && !std::same_as<I, char8_t>)
        FormatArg(I v)
        : bytes_(uint8_t(sizeof(I))) {
        if constexpr (std::is_signed_v<I>) {
            kind_ = Kind::Int;
            u_.i = v;
        } else {
            kind_ = Kind::UInt;
            u_.u = v;
        }
    }
    FormatArg(float v) : kind_(Kind::Float) { u_.f = v; }
    FormatArg(double v) : kind_(Kind::Double) { u_.d = v; }
    FormatArg(long double v) : kind_(Kind::Double) { u_.d = double(v); }
    FormatArg(const char* s) {
        if (s) SetString(s);
    }
    FormatArg(std::string_view s) { SetString(s); }
    FormatArg(const std::string& s) { SetString(s); }
    FormatArg(const std::optional<std::string>& s) {
        if (s) SetString(*s);
    }
    template <class E>
    requires std::is_enum_v<E> FormatArg(E e)
        : kind_(Kind::Enum), enumType_(TypeRegistry::Instance().Of<E>()) {
        u_.i = int64_t(static_cast<std::underlying_type_t<E>>(e));
    }
    // Objects by pointer (null → "") or by reference.
    template <class T>
    requires(std::is_base_of_v<rt::Reflected, T> || std::is_base_of_v<rt::Formattable, T> ||
             std::is_base_of_v<std::exception, T>) FormatArg(const T* p) {
        if (p) SetObject(*p);
    }
    template <class T>
    requires(std::is_base_of_v<rt::Reflected, T> || std::is_base_of_v<rt::Formattable, T> ||
             std::is_base_of_v<std::exception, T>) FormatArg(const T& v) {
        SetObject(v);
    }
    template <class T>
    requires(std::is_base_of_v<rt::Reflected, T> || std::is_base_of_v<rt::Formattable, T> ||
             std::is_base_of_v<std::exception, T>) FormatArg(T* p)
        : FormatArg(static_cast<const T*>(p)) {}
    template <class T>
    requires(std::is_base_of_v<rt::Reflected, T> || std::is_base_of_v<rt::Formattable, T> ||
             std::is_base_of_v<std::exception, T>) FormatArg(const std::shared_ptr<T>& p)
        : FormatArg(static_cast<const T*>(p.get())) {}

    Kind GetKind() const { return kind_; }
    // The text form with an optional format part ("X8", "F2", ...).
    std::string ToString(const Culture& culture, std::string_view format = {}) const;
    // The same text appended to out; strings and plain integers without a
    // string of their own, as most log arguments are.
    void AppendTo(std::string& out, const Culture& culture, std::string_view format = {}) const;

private:
    void SetString(std::string_view s) {
        kind_ = Kind::String;
        u_.s.p = s.data();
        u_.s.n = s.size();
    }
    template <class T>
    void SetObject(const T& v) {
        if constexpr (std::is_base_of_v<rt::Formattable, T>) {
            kind_ = Kind::Formattable;
            u_.fm = &v;
        } else if constexpr (std::is_base_of_v<rt::Reflected, T>) {
            kind_ = Kind::Object;
            u_.o = &v;
        } else {
            kind_ = Kind::StdException;
            u_.ex = &v;
        }
    }

    Kind kind_ = Kind::Null;
    uint8_t bytes_ = 8;  // width of the original integer type
    const TypeInfo* enumType_ = nullptr;
    union {
        bool b;
        char32_t c;
        int64_t i;
        uint64_t u;
        float f;
        double d;
        struct {
            const char* p;
            size_t n;
        } s;
        const rt::Reflected* o;
        const rt::Formattable* fm;
        const std::exception* ex;
    } u_{};
};

// Formats `format` with `args` in `culture`. A lone "}", an unclosed "{" or a
// malformed item throws FormatException "Input string was not in a correct
// format."; an index past the arguments throws FormatException "Index (zero
// based) must be greater than or equal to zero and less than the size of the
// argument list.". Exceptions from an argument's ToString pass through.
std::string CompositeFormat(const Culture& culture, std::string_view format,
                            std::span<const FormatArg> args);
// The same, appended to out (a buffer reused from call to call). On an
// exception out may hold part of the text.
void CompositeFormatTo(std::string& out, const Culture& culture, std::string_view format,
                       std::span<const FormatArg> args);

// The text of a registered enum value: the member name; for a flags enum the
// matching members joined by ", " (the number when bits are left over).
std::string EnumToString(const TypeInfo* type, int64_t value);

// Composite formatting in the current culture.
template <class... A>
std::string Format(std::string_view format, const A&... args) {
    auto culture = Culture::Current();
    if constexpr (sizeof...(A) == 0) {
        return CompositeFormat(*culture, format, {});
    } else {
        const FormatArg list[] = {FormatArg(args)...};
        return CompositeFormat(*culture, format, list);
    }
}

template <class... A>
std::string Format(const Culture& culture, std::string_view format, const A&... args) {
    if constexpr (sizeof...(A) == 0) {
        return CompositeFormat(culture, format, {});
    } else {
        const FormatArg list[] = {FormatArg(args)...};
        return CompositeFormat(culture, format, list);
    }
}

}  // namespace rt
