/*
 * Tests the small helpers of the core: text hashing, type names and lookup, attributes that hold
 * editor settings, the node pool and the timing log. Test types are registered once before the
 * first test, into a registry shared by the process, so a former name added in one test is not
 * taken back by anything here. Where a helper refuses its input, the test captures the log and
 * checks both the returned value and the exact message. The pool test compares against the usage
 * it found at its start, as the pool too is shared.
 */
#include <gtest/gtest.h>

#include <thread>

#include <cstring>
#include <regex>

#include "JsonTestTypes.h"
#include "TestSupport.h"
#include "engine/core/Debug.h"
#include "runtime/core/Exceptions.h"
#include "sdk/core/Diagnostics/Performance.h"
#include "sdk/core/EditorAttributes.h"
#include "sdk/core/NodePool.h"
#include "sdk/core/Utility/CryptographyUtility.h"
#include "sdk/core/Utility/ReflectionUtility.h"

namespace {

using Quorvane::Utility::ReflectionUtility;

class UtilityTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { jsontest::RegisterTypes(); }
};

TEST_F(UtilityTest, Md5OfUtf8Text) {
    using Quorvane::Utility::CryptographyUtility;
    EXPECT_EQ(CryptographyUtility::MD5(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(CryptographyUtility::MD5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    const uint8_t bytes[] = {'a', 'b', 'c'};
    // The raw bytes of "abc" must hash like the text, which shows that the text overload adds
    // nothing such as a terminating zero.
    EXPECT_EQ(CryptographyUtility::MD5(std::span<const uint8_t>(bytes)),
              "900150983cd24fb0d6963f7d28e17f72");
}

TEST_F(UtilityTest, StrippingAssemblyQualifiedNames) {
    EXPECT_EQ(ReflectionUtility::StripAssemblyFullyQualifiedTypeName(
                  "Ns.Type, Mod, Version=1.2.3.4, Culture=neutral, PublicKeyToken=abc123"),
              "Ns.Type, Mod");
    // The type argument inside the double brackets carries its own version details. Both levels
    // lose them, while both module names, ArgMod and PoolMod, stay.
    EXPECT_EQ(ReflectionUtility::StripAssemblyFullyQualifiedTypeName(
                  "Ns.Pool`1[[Ns.Arg, ArgMod, Version=0.0.0.0, Culture=neutral, "
                  "PublicKeyToken=null]], PoolMod, Version=1.0.0.0"),
              "Ns.Pool`1[[Ns.Arg, ArgMod]], PoolMod");
    EXPECT_EQ(ReflectionUtility::StripAssemblyFullyQualifiedTypeName("Plain"), "Plain");
}

TEST_F(UtilityTest, TypeLookupWithFormerNames) {
    auto* circle = rt::TypeRegistry::Instance().Of<jsontest::Circle>();
    EXPECT_EQ(ReflectionUtility::AssemblyQualifiedName(*circle), "Test.Json.Circle, JsonTests");
    EXPECT_EQ(ReflectionUtility::GetTypeIncludingFormerNames("Test.Json.Circle, JsonTests"),
              circle);
    EXPECT_EQ(ReflectionUtility::GetTypeIncludingFormerNames("Test.Json.OldCircle, JsonTests"),
              circle);
    // The module is part of the key: the right type name under another module finds nothing.
    EXPECT_EQ(ReflectionUtility::GetTypeIncludingFormerNames("Test.Json.Circle, Elsewhere"),
              nullptr);
    EXPECT_EQ(ReflectionUtility::GetTypeIncludingFormerNames(""), nullptr);
    // Registered with a version but looked up without one below, so the two spellings must reduce
    // to the same name.
    ReflectionUtility::AddFormerTypeName(*circle, "Legacy.Round, OldMod, Version=1.0.0.0");
    EXPECT_EQ(ReflectionUtility::GetTypeIncludingFormerNames("Legacy.Round, OldMod"), circle);

    engine::LogCapture log;
    // The only comma stands inside the brackets and belongs to the argument, so the pool type
    // itself names no module. With exceptions off that gives null and a log entry.
    EXPECT_EQ(ReflectionUtility::GetTypeIncludingFormerNames("Ns.Pool`1[[Ns.Arg, ArgMod]]"),
              nullptr);
    EXPECT_TRUE(
        log.Contains("Exception has not been thrown! Invalid type name exception for type "
                     "'Ns.Pool`1[[Ns.Arg, ArgMod]]'. Generic types names are required to "
                     "have assembly name specified"));
    // With exceptions switched on, the same name throws instead of returning null.
    sdktest::ExceptionsMode throwing(true);
    EXPECT_THROW(ReflectionUtility::GetTypeIncludingFormerNames("Ns.Pool`1[[Ns.Arg, ArgMod]]"),
                 rt::ArgumentException);
}

TEST_F(UtilityTest, CreationAndInheritingTypes) {
    auto& reg = rt::TypeRegistry::Instance();
    const auto* shape = reg.Of<jsontest::IShape>();
    // The second argument is the type the result must fit: Square is accepted as an IShape, while
    // Unrelated yields nothing.
    EXPECT_TRUE(ReflectionUtility::CreateInstance("Test.Json.Square, JsonTests", *shape));
    EXPECT_FALSE(ReflectionUtility::CreateInstance("Test.Json.Unrelated, JsonTests", *shape));
    EXPECT_FALSE(ReflectionUtility::CreateInstance(shape));  // an interface
    EXPECT_FALSE(ReflectionUtility::CreateInstance(nullptr));

    auto implementers = ReflectionUtility::GetInheritingTypes(*shape);
    // The comparison covers the order as well, Square before Circle.
    EXPECT_EQ(implementers, (std::vector<const rt::TypeInfo*>{reg.Of<jsontest::Square>(),
                                                              reg.Of<jsontest::Circle>()}));
    // The last argument adds the asked type itself, and it comes first in the list.
    auto withSelf = ReflectionUtility::GetInheritingTypes(*shape, false, true, {}, {}, true);
    EXPECT_EQ(withSelf.front(), shape);
    const rt::TypeInfo* excluded[] = {reg.Of<jsontest::Square>()};
    EXPECT_EQ(ReflectionUtility::GetInheritingTypes(*shape, false, false, {}, excluded),
              std::vector<const rt::TypeInfo*>{reg.Of<jsontest::Circle>()});
    EXPECT_TRUE(ReflectionUtility::GetInheritingTypes(*shape, false, false, "OtherModule").empty());
    auto fields = ReflectionUtility::GetAllFieldsForType(reg.Of<jsontest::Derived>());
    // ASSERT rather than EXPECT, since front() on an empty list is undefined.
    ASSERT_FALSE(fields.empty());
    EXPECT_EQ(fields.front()->name, "own");
    EXPECT_EQ(fields[1]->name, "text");
}

TEST_F(UtilityTest, EditorAttributesHoldTheirValues) {
    auto& reg = rt::TypeRegistry::Instance();
    Quorvane::TypeSelectorAttribute selector(reg.Of<jsontest::IShape>());
    // The exclusion covers the named type itself and not just types below it: Circle goes and
    // Square alone remains.
    selector.ExcludeDerivingFrom = reg.Of<jsontest::Circle>();
    EXPECT_EQ(selector.Elements(), std::vector<std::string>{"Test.Json.Square"});
    EXPECT_EQ(selector.EmptyLabel, "<Empty>");

    Quorvane::ColoredHeaderAttribute header;
    // Two digits for each channel: green is 80 in hex, 128 of 255. The leading # may be left out.
    header.SetHexColor("ff8000");
    EXPECT_FLOAT_EQ(header.Color.g, 128.0f / 255.0f);
    // In the short form each digit is doubled: 0, f, 0, 8 become 00, ff, 00, 88, so green is 255
    // and alpha is 136 of 255.
    header.SetHexColor("#0f08");
    EXPECT_FLOAT_EQ(header.Color.g, 1.0f);
    EXPECT_FLOAT_EQ(header.Color.a, 136.0f / 255.0f);
    // Text that is no colour leaves the former one in place, so green still reads 1 from the line
    // before.
    header.SetHexColor("not a colour");
    EXPECT_FLOAT_EQ(header.Color.g, 1.0f);

    Quorvane::ListDrawerConfigurationAttribute list;
    EXPECT_EQ(list.ItemsPerPage, 5);
    engine::LogCapture log;
    // Square is not a handler, so the setter logs an error and the stored type stays null.
    list.SetModificationHandlerType(reg.Of<jsontest::Square>());
    EXPECT_EQ(list.ModificationHandlerType(), nullptr);
    EXPECT_TRUE(log.Contains(engine::LogType::Error,
                             "Type Test.Json.Square does not implement IListModificationHandler."));
}

TEST_F(UtilityTest, ValueTypeHelpers) {
    EXPECT_TRUE(ReflectionUtility::IsListOrArray(rt::ValueTypeOf<std::vector<int32_t>>()));
    EXPECT_TRUE(ReflectionUtility::IsDictionary(rt::ValueTypeOf<rt::OrderedMap<int32_t>>()));
    // Compares addresses, not contents: a value type has one shared description. vector<bool> is
    // the case to watch, as its elements are proxies and not real bools.
    EXPECT_EQ(&ReflectionUtility::GetArrayTypeElementType(rt::ValueTypeOf<std::vector<bool>>()),
              &rt::ValueTypeOf<bool>());
    EXPECT_THROW(ReflectionUtility::GetArrayTypeElementType(rt::ValueTypeOf<int32_t>()),
                 rt::ArgumentException);
}

TEST_F(UtilityTest, NodePoolGivesMemoryBackWhenItsNodesAreFreed) {
    using namespace Quorvane::detail;
    // Fills all 96 bytes of a chunk with the low byte of its index, so chunks that overlap would
    // spoil each other's pattern.
    auto fill = [](std::vector<char*>& chunks, int n) {
        for (int i = 0; i < n; ++i) {
            auto* p = static_cast<char*>(PoolAllocate(96));
            std::memset(p, i & 0xFF, 96);
            chunks.push_back(p);
        }
    };
    // Frees every step-th chunk starting at from: (0, 1) is all of them, (0, 2) the even ones and
    // (1, 2) the odd ones. The size given back must match the 96 allocated.
    auto freeAll = [](std::vector<char*>& chunks, size_t from, size_t step) {
        for (size_t i = from; i < chunks.size(); i += step) PoolFree(chunks[i], 96);
    };
    // A thread that reads and drops a document leaves nothing once it ends.
    const size_t before = PoolBytesInUse();
    std::thread([&] {
        std::vector<char*> chunks;
        fill(chunks, 100000);  // about 150 slabs
        // Checked only after all chunks are written, at the last byte, which an overlapping later
        // chunk would have overwritten.
        for (int i = 0; i < 100000; ++i) ASSERT_EQ(uint8_t(chunks[i][95]), uint8_t(i & 0xFF)) << i;
        EXPECT_GT(PoolBytesInUse(), before + 100 * PoolSlabBytes);
        freeAll(chunks, 0, 1);
        // Kept for its next document: a bounded few.
        EXPECT_LE(PoolBytesInUse(), before + PoolKeptBytes);
    }).join();
    // The join matters: slabs kept by the thread for reuse are given back as it ends, so the count
    // is exact only afterwards.
    EXPECT_EQ(PoolBytesInUse(), before);

    // Nodes that outlive their thread are given back by the thread that frees them.
    std::vector<char*> chunks;
    std::thread([&] {
        fill(chunks, 100000);
        freeAll(chunks, 0, 2);  // no slab empties
    }).join();
    // Half the chunks are free, yet each slab still holds odd ones, so the memory stays in use
    // although the thread that made it is gone.
    EXPECT_GT(PoolBytesInUse(), before + 100 * PoolSlabBytes);
    // A third thread, which allocated none of these chunks, frees the odd half, and usage must
    // fall right back to the start value.
    std::thread([&] { freeAll(chunks, 1, 2); }).join();
    EXPECT_EQ(PoolBytesInUse(), before);

    // Leaves made through the pool behave like any other.
    auto leaf = MakeNode<Quorvane::StringProperty>("v");
    EXPECT_EQ(leaf->Value(), "v");
}

TEST_F(UtilityTest, PerformanceMeasurements) {
    using Quorvane::Diagnostics::Performance;
    engine::LogCapture log;
    Performance::EndExecution("never");
    EXPECT_TRUE(log.Contains("The key never already not being currently measured. ignoring"));
    Performance::StartExecution("k");
    // The second start must neither restart nor nest the measurement; a single EndExecution closes
    // it.
    Performance::StartExecution("k");
    EXPECT_TRUE(log.Contains("The key k already is measured. ignoring"));
    Performance::EndExecution("k");
    auto e = log.Entries();
    EXPECT_TRUE(std::regex_match(e.back().message,
                                 std::regex(R"(Execution of k ended\. Measured time: [0-9.E+-]+\. )"
                                            R"(Approx: [0-9.E+-]+ 60FPS frames)")))
        << e.back().message;
    Performance::StartExecution("k");  // reusable after its end
    // Three entries so far: the unknown key, the double start and the end of the first run. A
    // refused restart would have added a fourth.
    EXPECT_EQ(log.Count(), 3u);
    // Ends the second run so that no measurement of k is left open after the test.
    Performance::EndExecution("k");
}

}  // namespace
