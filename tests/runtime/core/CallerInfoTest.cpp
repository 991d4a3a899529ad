/*
 * Checks how a compiler's function name is split into a namespace with dots, a type and a method.
 * The first test captures source locations inside real functions of many shapes and passes them to
 * CallerOf, so it follows what the compiler really emits. The second gives fixed texts to
 * ParseFunctionName, which covers forms without needing a function for each. The third asks for
 * one location from several threads and expects the same stored entry back.
 */
#include <gtest/gtest.h>

#include <coroutine>
#include <functional>
#include <source_location>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/CallerInfo.h"
#include "runtime/core/TypeRegistry.h"

// Real functions whose captured locations pin GCC's function_name() forms.
namespace CallerTest::Logging {

using Loc = std::source_location;

// The names in here are test data: they end up in function_name(), so renaming a member means
// changing its row in the table below. Members that cannot return a location store it in ctor or
// last.
struct Service {
    Service() { ctor = Loc::current(); }
    Loc Member() { return Loc::current(); }
    Loc Const() const { return Loc::current(); }
    static Loc Static() { return Loc::current(); }
    template <class T>
    Loc Template() {
        // For a template the compiler appends its arguments in a bracketed "with" clause, which
        // must not leak into the method name.
        return Loc::current();
    }
    Loc Lambda() {
        // Captured two lambdas deep, yet the caller expected is the method that contains them
        // both.
        return [] { return [] { return Loc::current(); }(); }();
    }
    Loc GenericLambda() {
        return [](auto) { return Loc::current(); }(1);
    }
    // The signature has angle brackets in its return type and nested parentheses in its
    // parameters, so the name cannot be found by simply taking the first or last bracket.
    std::vector<int> WithParams(const std::function<void(int)>&, int (*)[2]) {
        last = Loc::current();
        return {};
    }
    Loc Local() {
        // For a type local to a function the expected caller is the enclosing method, Local, not
        // Helper or Run.
        struct Helper {
            Loc Run() { return Loc::current(); }
        };
        return Helper{}.Run();
    }
    Loc operator()() const { return Loc::current(); }
    struct Inner {
        Loc Member() { return Loc::current(); }
    };
    Loc ctor;
    Loc last;
};

// The expected type is plain Box, without its template arguments.
template <class T>
struct Box {
    static Loc Static() { return Loc::current(); }
};

struct Outer {
    struct Nested {
        Loc Member() { return Loc::current(); }
    };
};

// The smallest return type a coroutine needs. Neither end suspends, so the body runs to its end
// during the call and the frame frees itself; no handle has to be kept or destroyed.
struct Routine {
    struct promise_type {
        Routine get_return_object() { return {}; }
        std::suspend_never initial_suspend() { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() {}
    };
};
struct Runner {
    Routine Run(Loc* out) {
        *out = Loc::current();
        co_return;
    }
};

}  // namespace CallerTest::Logging

struct GlobalType {
    std::source_location Member() { return std::source_location::current(); }
};

namespace {

struct Expect {
    std::source_location loc;
    rt::CallerInfo info;
};

TEST(CallerInfoTest, GccFormsOfRealCallers) {
    // This has to come before the lookups below. Outer::Nested and Service::Inner have the same
    // shape, and only the registration makes their expected namespaces differ.
    rt::TypeRegistry::Instance().Register<CallerTest::Logging::Outer>("CallerTest.Logging.Outer");
    using namespace CallerTest::Logging;
    Service s;
    // Called only to fill s.last. The empty function and null pointer are fine because the body
    // never touches its parameters.
    s.WithParams({}, nullptr);
    std::source_location coroutine;
    // The location is already written when this statement ends, since the coroutine never
    // suspends.
    Runner{}.Run(&coroutine);
    const std::string ns = "CallerTest.Logging";
    const Expect cases[] = {
        {s.Member(), {ns, "Service", "Member"}},
        {s.Const(), {ns, "Service", "Const"}},
        {Service::Static(), {ns, "Service", "Static"}},
        {s.Template<std::string>(), {ns, "Service", "Template"}},
        {s.Lambda(), {ns, "Service", "Lambda"}},
        {s.GenericLambda(), {ns, "Service", "GenericLambda"}},
        {s.last, {ns, "Service", "WithParams"}},
        {s.Local(), {ns, "Service", "Local"}},
        {s(), {ns, "Service", "operator()"}},
        {s.ctor, {ns, "Service", "Service"}},
        {Box<std::vector<int>>::Static(), {ns, "Box", "Static"}},
        // Not registered as a type: Service reads as one more namespace level.
        {Service::Inner{}.Member(), {ns + ".Service", "Inner", "Member"}},
        // Outer is registered: its nested type takes Outer's namespace.
        {Outer::Nested{}.Member(), {ns, "Nested", "Member"}},
        {coroutine, {ns, "Runner", "Run"}},
        {GlobalType{}.Member(), {"", "GlobalType", "Member"}},
    };
    for (const auto& c : cases) {
        const auto& got = rt::CallerOf(c.loc);
        EXPECT_EQ(got, c.info) << c.loc.function_name() << " -> [" << got.ns << "] [" << got.type
                               << "] [" << got.method << "]";
    }
    EXPECT_EQ(rt::CallerOf(s.Member()).TypeFullName(), "CallerTest.Logging.Service");
    // With no namespace the full name is the type alone, without a leading dot.
    EXPECT_EQ(rt::CallerOf(GlobalType{}.Member()).TypeFullName(), "GlobalType");
}

TEST(CallerInfoTest, ParsesFunctionNameTexts) {
    struct Case {
        const char* text;
        rt::CallerInfo info;
    };
    // The last part is the method, the part before it the type and the rest the namespace, so
    // "void G::M()" has type G and no namespace, and "void GFree()" has only a method. Spaces
    // inside a return type's angle brackets do not split the name, while the space in "operator
    // bool" belongs to it. An anonymous namespace is dropped: "Ns::{anonymous}::Helper::M" keeps
    // just Ns.
    const Case cases[] = {
        {"void Quorvane::Assets::AssetsService::ClearCache() const",
         {"Quorvane.Assets", "AssetsService", "ClearCache"}},
        {"static void Quorvane::Log::Info()", {"Quorvane", "Log", "Info"}},
        {"T Ns::A::Get() [with T = std::map<int, int>]", {"Ns", "A", "Get"}},
        {"static T Ns::B<T>::S() [with T = std::vector<int>]", {"Ns", "B", "S"}},
        {"Ns::A::L()::<lambda(int)>::<lambda()>", {"Ns", "A", "L"}},
        {"Ns::A::L()::<lambda(auto:14)> [with auto:14 = int]", {"Ns", "A", "L"}},
        {"Ns::A::<lambda()>", {"Ns", "A", ""}},  // a lambda in a member initialiser
        {"<lambda()>", {"", "", ""}},
        {"std::map<int, int> Ns::A::R(const std::function<void(int)>&, std::vector<int>*)",
         {"Ns", "A", "R"}},
        {"const char* Ns::A::Name()", {"Ns", "A", "Name"}},
        {"Ns::A::operator bool() const", {"Ns", "A", "operator bool"}},
        {"bool Ns::A::operator<(const Ns::A&) const", {"Ns", "A", "operator<"}},
        {"void Ns::A::operator()()", {"Ns", "A", "operator()"}},
        {"void Ns::A::RRef() &&", {"Ns", "A", "RRef"}},
        {"virtual void Ns::A::V()", {"Ns", "A", "V"}},
        {"Ns::A::~A()", {"Ns", "A", "~A"}},
        {"void Ns::A::Local()::Loc::F()", {"Ns", "A", "Local"}},
        {"void Ns::Co::Run(Ns::Co::Run(int)::_ZN2Ns2Co3RunEi.Frame*)", {"Ns", "Co", "Run"}},
        {"void {anonymous}::Helper::M()", {"", "Helper", "M"}},
        {"void Ns::{anonymous}::Helper::M()", {"Ns", "Helper", "M"}},
        {"void G::M()", {"", "G", "M"}},
        {"void GFree()", {"", "", "GFree"}},
        {"int main()", {"", "", "main"}},
    };
    for (const auto& c : cases) {
        auto got = rt::ParseFunctionName(c.text);
        EXPECT_EQ(got, c.info) << c.text << " -> [" << got.ns << "] [" << got.type << "] ["
                               << got.method << "]";
    }
}

TEST(CallerInfoTest, CacheIsSharedAcrossThreads) {
    CallerTest::Logging::Service s;
    auto loc = s.Member();
    // The entry is looked up once before the threads start, so its address is the reference they
    // are compared with.
    const rt::CallerInfo* first = &rt::CallerOf(loc);
    std::vector<std::thread> threads;
    // Sized before any thread starts, so the vector never reallocates under them, and each thread
    // writes only its own slot without a lock.
    std::vector<const rt::CallerInfo*> seen(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i) seen[t] = &rt::CallerOf(loc);
            // A second location is looked up while other threads may still be reading the first,
            // so an entry handed out must stay where it is if the cache grows.
            rt::CallerOf(CallerTest::Logging::Service::Static());
        });
    // Joining comes first because the threads write to seen and use loc by reference.
    for (auto& t : threads) t.join();
    for (auto* p : seen) EXPECT_EQ(p, first);
}

}  // namespace
