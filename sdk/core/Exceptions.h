#pragma once
// The one gate through which SDK code raises errors: the "diagnostics" node of
// the configuration decides whether they are thrown or only logged. Every
// caller of Throw carries on sensibly after it returns.

#include <memory>
#include <string_view>
#include <type_traits>

#include "runtime/core/Event.h"
#include "runtime/core/Exceptions.h"

namespace Quorvane {

class PropertyTree;

struct Exceptions {
    static constexpr std::string_view throwExceptionsPropertyPath = "throwExceptions";

    // With the "diagnostics" subtree, follows its "throwExceptions" leaf
    // ("true" in any letter case throws; anything else, or no leaf, logs).
    // Without a subtree (no document, or no such node) errors are thrown.
    static void Initialize(const std::shared_ptr<PropertyTree>& diagnostics);
    // Stops following the leaf; the current setting stays.
    static void Deinitialize();

    // Throws the error when enabled; otherwise tells WouldThrow and writes
    // "Exception has not been thrown! " and the message to the engine's error
    // log, and returns.
    template <class E>
    static void Throw(const E& error) {
        static_assert(std::is_base_of_v<rt::Exception, E>);
        if (ThrowExceptions()) throw error;
        NotThrown(error);
    }

    // False until Initialize runs.
    static bool ThrowExceptions();
    static rt::Event<const rt::Exception&>& WouldThrow();

private:
    static void NotThrown(const rt::Exception& error);
};

}  // namespace Quorvane
