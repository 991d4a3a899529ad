/*
 * Exercises a tree whose keys hold either string leaves or subtrees, reached by slash-separated
 * paths, and the change events that leaves and trees raise. Several tests parse JSON into a tree,
 * change it by path or by merging another tree with Update, then compare values, object identity,
 * log lines and the order of events. A refused addition normally logs and returns null or false;
 * while an ExceptionsMode built with true is alive, the same refusal throws instead.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "sdk/core/PropertyTree.h"
#include "sdk/core/Serialization/Json/JsonParser.h"

namespace {

using Quorvane::PropertyTree;
using Quorvane::StringProperty;
using TreePtr = std::shared_ptr<PropertyTree>;

TreePtr Parse(std::string_view text) {
    return Quorvane::Serialization::Json::JsonParser::ParseJsonToPropertyTree(text, 0);
}

TEST(PropertyTreeTest, PathsFindLiteralKeysFirst) {
    auto t = Parse(R"({"a":{"b":"inner"},"x":{"y":{"z":"deep"}}})");
    EXPECT_EQ(t->GetProperty("a/b")->Value(), "inner");
    // The slash is not split here: the whole text becomes one key of the top tree. Lookup tries
    // such a key before it walks the path, so this leaf now hides "inner".
    t->AddProperty("a/b", "literal");
    EXPECT_EQ(t->GetProperty("a/b")->Value(), "literal");
    EXPECT_EQ(t->GetProperty("x/y/z")->Value(), "deep");
    EXPECT_TRUE(t->ContainsPropertyTreeKey("x/y"));
    EXPECT_FALSE(t->ContainsPropertyKey("x/y"));
    EXPECT_TRUE(t->ContainsKey("x/y"));
    // A gap in the middle of the path gives null, not an exception.
    EXPECT_EQ(t->GetProperty("x/none/z"), nullptr);

    // A two-dimensional array has only subtrees at its top level.
    auto grid = Parse("[[1,2],[3,4]]");
    // Array elements are keyed by their index, so "0/1" is the 2 in the first row, and "0/2" is
    // past its end.
    EXPECT_TRUE(grid->ContainsPropertyKey("0/1"));
    EXPECT_FALSE(grid->ContainsPropertyKey("0/2"));
}

TEST(PropertyTreeTest, MissingIntermediateSubtreeWarnsWithTheRemainingPath) {
    auto t = Parse(R"({"a":{"b":{}}})");
    engine::LogCapture log;
    EXPECT_EQ(t->GetPropertyTree("a/q/r"), nullptr);
    // "a" resolves and "q" does not, so the warning names "q/r", the part still to be walked, and
    // not the full "a/q/r".
    EXPECT_TRUE(log.Contains(engine::LogType::Warning,
                             "Requested path q/r cannot be resolved in property tree "));
    auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    // Contains also accepts part of a message; this pins the whole text, trailing space included.
    EXPECT_EQ(entries[0].message, "Requested path q/r cannot be resolved in property tree ");
    log.Clear();
    EXPECT_EQ(t->GetPropertyTree("a/b/c"), nullptr);  // only the last segment is missing
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_TRUE(t->GetPropertyTree("a/b"));
}

TEST(PropertyTreeTest, GetPropertyWithDefaultCreatesTheWholePath) {
    PropertyTree t;
    int changes = 0;
    t.ObjectChanged().Subscribe([&] { ++changes; });
    // Builds "a" and "b" as subtrees and "c" as the leaf in one call.
    auto leaf = t.GetProperty("a/b/c", "dflt");
    ASSERT_TRUE(leaf);
    EXPECT_EQ(leaf->Value(), "dflt");
    EXPECT_EQ(t.GetProperty("a/b/c"), leaf);  // the stored object itself
    leaf->SetValue("changed");
    EXPECT_EQ(t.GetProperty("a/b/c")->Value(), "changed");
    EXPECT_EQ(changes, 1);  // only this tree's own addition of "a"
    // The default counts only when the path is missing: the same leaf comes back and "other" is
    // dropped.
    EXPECT_EQ(t.GetProperty("a/b/c", "other"), leaf);
}

TEST(PropertyTreeTest, KeysNameALeafOrASubtreeNeverBoth) {
    engine::LogCapture log;
    PropertyTree t;
    t.AddPropertyTree("k", std::make_shared<PropertyTree>());
    t.AddProperty("leaf", "v");
    // A leaf is refused because a subtree already holds the key; the two kinds share one set of
    // names.
    EXPECT_EQ(t.AddProperty("k", "x"), nullptr);
    EXPECT_TRUE(log.Contains(
        engine::LogType::Error,
        "Exception has not been thrown! A property with the same key 'k' already exists in the "
        "property tree. Consider using AddOrUpdateProperty method if you want different "
        "behaviour."));
    EXPECT_EQ(t.AddProperty("leaf", "again"), nullptr);
    // The refused second add has not overwritten the first value.
    EXPECT_EQ(t.GetProperty("leaf")->Value(), "v");
    EXPECT_FALSE(t.AddPropertyTree("leaf", std::make_shared<PropertyTree>()));
    EXPECT_TRUE(log.Contains(
        "A property tree with the same key 'leaf' already exists in the property tree."));
    EXPECT_FALSE(t.AddPropertyTree("k", std::make_shared<PropertyTree>()));
    // One leaf and one subtree: none of the four refused calls left anything behind.
    EXPECT_EQ(t.Properties().size(), 1u);
    EXPECT_EQ(t.PropertyTrees().size(), 1u);

    // Lives to the end of the test, so the call that returned null above now throws.
    sdktest::ExceptionsMode throwing(true);
    EXPECT_THROW(t.AddProperty("k", "x"), rt::ArgumentException);
}

TEST(PropertyTreeTest, AddOrUpdateAndRemoveNotify) {
    PropertyTree t;
    // Added before anyone subscribes, so it is missing from both counts.
    auto p = t.AddOrUpdateProperty("a", "1");
    int treeChanges = 0, valueChanges = 0;
    t.ObjectChanged().Subscribe([&] { ++treeChanges; });
    p->ValueChanged().Subscribe([&](const std::string&) { ++valueChanges; });
    EXPECT_EQ(t.AddOrUpdateProperty("a", "1"), p);  // same value: the tree only
    EXPECT_EQ(treeChanges, 1);
    EXPECT_EQ(valueChanges, 0);
    t.AddOrUpdateProperty("a", "2");
    EXPECT_EQ(treeChanges, 2);
    EXPECT_EQ(valueChanges, 1);
    EXPECT_TRUE(t.RemoveProperty("a"));
    EXPECT_FALSE(t.RemoveProperty("a"));
    // Two updates and one removal make three; removing the absent key returns false and raises
    // nothing.
    EXPECT_EQ(treeChanges, 3);
}

TEST(PropertyTreeTest, SmartPropertyAnnouncesInOrder) {
    // The override writes into the same list as the subscribers, which shows where the hook falls
    // among the events.
    struct Hooked : StringProperty {
        std::vector<std::string>* log;
        explicit Hooked(std::vector<std::string>* l) : log(l) {}
        void ValueChange() override { log->push_back("hook"); }
    };
    std::vector<std::string> order;
    Hooked p(&order);
    p.ValueChanged().Subscribe([&](const std::string& v) { order.push_back("changed " + v); });
    p.ValueChangedFrom().Subscribe([&](const std::string& v, const std::string& prev) {
        order.push_back("from " + prev + " to " + v);
    });
    p.SmartPropertyValueChanged().Subscribe([&](Quorvane::ISmartProperty<>& s) {
        order.push_back("untyped " + std::any_cast<std::string>(s.UntypedValue()));
    });
    p.SetValue("x");
    // Setting an equal value is silent: the expected list holds a single group for "x".
    p.SetValue("x");
    EXPECT_FALSE(p.Update("x"));
    EXPECT_TRUE(p.Update("y"));  // silent
    // Update has stored "y" without telling anyone. This call announces it afterwards, and its
    // argument is the previous value, hence "from x to y".
    p.SendUpdateEvent("x");
    // "from  to x" has two spaces because the value before the first set was empty.
    EXPECT_EQ(order, (std::vector<std::string>{"hook", "changed x", "from  to x", "untyped x",
                                               "hook", "changed y", "from x to y", "untyped y"}));
    // An empty any resets the value to an empty string, while a value of another type, such as the
    // int 42, throws.
    p.SetUntypedValue(std::any());
    EXPECT_EQ(p.Value(), "");
    EXPECT_THROW(p.SetUntypedValue(std::any(42)), rt::InvalidCastException);
}

TEST(PropertyTreeTest, MergeReplacesOnlyNullLeavesAndIncomingSubtrees) {
    auto target = Parse(R"({"sub":{"x":"1"},"keep":{"y":"2"},"leaf":"v","stay":"s"})");
    // Three clashes of kind: "sub" turns from subtree to null, "keep" from subtree to text, and
    // "leaf" from leaf to subtree. Only "keep" is refused.
    auto incoming = Parse(R"({"sub":null,"keep":"text","leaf":{"z":"3"}})");
    // Taken before the merge so that identity can be compared later. Both trees then share this
    // one object, and a change made through either shows in the other.
    auto incomingLeafTree = incoming->GetPropertyTree("leaf");
    engine::LogCapture log;
    target->Update(*incoming);
    // A JSON null arrives as a leaf whose value is the text "null".
    EXPECT_EQ(target->GetProperty("sub")->Value(), "null");
    EXPECT_FALSE(target->ContainsPropertyTreeKey("sub"));
    EXPECT_TRUE(target->ContainsPropertyTreeKey("keep"));
    EXPECT_TRUE(log.Contains(engine::LogType::Warning,
                             "The change from PropertyTree to Property is not supported for "
                             "values other than 'null'!"));
    EXPECT_EQ(target->GetPropertyTree("leaf"), incomingLeafTree);  // adopted, not copied
    EXPECT_FALSE(target->ContainsPropertyKey("leaf"));
    // Keys absent from the incoming tree are left alone.
    EXPECT_EQ(target->GetProperty("stay")->Value(), "s");
}

TEST(PropertyTreeTest, MergeAnnouncesLeavesAfterEverythingIsInPlace) {
    auto target = Parse(R"({"a":"1","b":"2","c":"3","same":"s","sub":{"d":"4"}})");
    auto incoming = Parse(R"({"a":"10","b":"20","c":"30","same":"s","sub":{"d":"40"}})");
    std::vector<std::string> events;
    auto watch = [&](const char* key) {
        auto p = target->GetProperty(key);
        // The handler outlives this call of watch, so key is captured by value while events and
        // target are taken by reference.
        p->ValueChangedFrom().Subscribe([&, key](const std::string& v, const std::string& prev) {
            events.push_back(std::string(key) + ":" + prev + "->" + v +
                             " seen a=" + target->GetProperty("a")->Value() +
                             " c=" + target->GetProperty("c")->Value());
        });
    };
    for (const char* k : {"a", "b", "c", "same"}) watch(k);
    target->GetPropertyTree("sub")->ObjectChanged().Subscribe([&] { events.push_back("sub"); });
    target->ObjectChanged().Subscribe([&] { events.push_back("tree"); });
    target->Update(*incoming);
    // The nested tree reports first, then the leaves, then the tree itself. Even the handler of
    // "a", first among the leaves, already sees c=30, so no handler meets a half-merged tree.
    // "same" kept its value and stays silent.
    EXPECT_EQ(events,
              (std::vector<std::string>{"sub", "a:1->10 seen a=10 c=30", "b:2->20 seen a=10 c=30",
                                        "c:3->30 seen a=10 c=30", "tree"}));
}

TEST(PropertyTreeTest, MergeThatWouldMakeATreeContainItselfIsRefused) {
    auto root = std::make_shared<PropertyTree>();
    root->AddPropertyTree("child", std::make_shared<PropertyTree>());
    PropertyTree wrapper;
    wrapper.AddPropertyTree("loop", root);
    engine::LogCapture log;
    // Merging would adopt the wrapper's subtree "loop", which is root itself, and so put root
    // under root.
    root->Update(wrapper);
    EXPECT_FALSE(root->ContainsPropertyTreeKey("loop"));
    EXPECT_TRUE(log.Contains("A property tree cannot contain itself"));
    // The indirect case: "child" already hangs under root, so taking root in would close a circle.
    EXPECT_FALSE(root->GetPropertyTree("child")->AddPropertyTree("up", root));
    EXPECT_FALSE(root->AddPropertyTree("self", root));
    // A merge into itself changes nothing and ends.
    root->Update(*root);
    EXPECT_EQ(root->PropertyTrees().size(), 1u);
}

TEST(PropertyTreeTest, EventsComeBackAfterAThrowingMerge) {
    auto target = Parse(R"({"a":{"x":"1"}})");
    auto incoming = std::make_shared<PropertyTree>();
    auto bad = std::make_shared<PropertyTree>();
    incoming->AddPropertyTree("b", bad);
    target->AddProperty("c", "leaf");
    // "c" names a leaf here and a subtree there: adopting the subtree is fine,
    // but with exceptions on an error thrown mid-merge must not leave the
    // tree silent afterwards.
    auto cyclic = std::make_shared<PropertyTree>();
    // Holds the target under "t", so merging this tree into the target is refused partway through.
    cyclic->AddPropertyTree("t", target);
    {
        sdktest::ExceptionsMode throwing(true);
        EXPECT_THROW(target->Update(*cyclic), rt::ArgumentException);
    }
    int changes = 0;
    // Subscribed after the failed merge, so the count covers only the addition below.
    target->ObjectChanged().Subscribe([&] { ++changes; });
    target->AddProperty("d", "x");
    EXPECT_EQ(changes, 1);
}

}  // namespace
