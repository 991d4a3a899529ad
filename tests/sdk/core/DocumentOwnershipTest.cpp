// A parsed document owns its nodes in one arena: what is taken out of it must
// stay valid after the tree is dropped, and the document must go once nothing
// refers into it, also after it was edited. ASan builds see any misuse.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sdk/core/PropertyTree.h"
#include "sdk/core/Serialization/Json/JsonParser.h"
#include "sdk/core/Serialization/Json/JsonProperty.h"

namespace {

using Quorvane::PropertyTree;
using Quorvane::StringProperty;
using namespace Quorvane::Serialization::Json;

const std::string kLong = "https://cdn.example.invalid/creatives/17/video_720p.mp4";
// Keys this long are kept by the document, not by its tables.
const std::string kLongKey = "impressionTrackingUrls";

std::shared_ptr<PropertyTree> Document() {
    return JsonParser::ParseJsonToPropertyTree(
        R"({"id":"ad-1","url":")" + kLong + R"(","n":30,"sub":{"k":"v","deep":{"x":")" + kLong +
        R"("}},"list":[1,")" + kLong + R"("],"keyed":{")" + kLongKey + R"(":{")" + kLongKey +
        R"(":")" + kLong + R"("}}})");
}

TEST(DocumentOwnershipTest, WhatIsTakenOutOutlivesTheTree) {
    auto tree = Document();
    std::weak_ptr<PropertyTree> watch = tree;
    auto leaf = tree->GetProperty("url");
    auto sub = tree->GetPropertyTree("sub");
    auto copied = tree->Properties()[0].second;  // a copy of a table entry
    std::shared_ptr<StringProperty> fromTable =
        tree->PropertyTrees()[1].second->Properties()[1].second;
    PropertyTree::PropertyTable table = tree->Properties();
    auto keyed = tree->GetPropertyTree("keyed");
    PropertyTree::TreeTable trees = keyed->PropertyTrees();
    keyed.reset();
    tree.reset();
    EXPECT_FALSE(watch.expired());  // still referred to
    EXPECT_EQ(leaf->Value(), kLong);
    EXPECT_EQ(sub->GetProperty("deep/x")->Value(), kLong);
    EXPECT_EQ(copied->Value(), "ad-1");
    EXPECT_EQ(fromTable->Value(), kLong);
    EXPECT_EQ(table.Find("n")->get()->Value(), "30");
    ASSERT_EQ(trees.size(), 1u);
    EXPECT_EQ(trees[0].first, kLongKey);
    EXPECT_EQ(trees.Find(kLongKey)->get()->GetProperty(kLongKey)->Value(), kLong);
    trees.Clear();
    leaf.reset();
    sub.reset();
    copied = {};
    fromTable.reset();
    table.Clear();
    EXPECT_TRUE(watch.expired());
}

TEST(DocumentOwnershipTest, ADocumentEditedWithItsOwnNodesIsStillFreed) {
    // Moving members around inside one document must not make it own itself.
    auto tree = Document();
    std::weak_ptr<PropertyTree> watch = tree;
    auto deep = tree->GetPropertyTree("sub/deep");
    ASSERT_TRUE(tree->GetPropertyTree("sub")->RemovePropertyTree("deep"));
    ASSERT_TRUE(tree->AddPropertyTree("moved", deep));
    auto url = tree->GetProperty("url");
    ASSERT_TRUE(tree->RemoveProperty("url"));
    ASSERT_TRUE(tree->GetPropertyTree("sub")->AddProperty("url", url));
    tree->GetPropertyTree("list")->SetProperties(tree->Properties());
    tree->Update(*tree->GetPropertyTree("sub"));
    deep.reset();
    url.reset();
    EXPECT_EQ(JsonParser::GetJsonFromPropertyTree(*tree),
              R"({"id":"ad-1","n":30,"k":"v","url":")" + kLong + R"(","sub":{"k":"v","url":")" +
                  kLong + R"("},"list":["ad-1",30],"keyed":{")" + kLongKey + R"(":{")" + kLongKey +
                  R"(":")" + kLong + R"("}},"moved":{"x":")" + kLong + R"("}})");
    tree.reset();
    EXPECT_TRUE(watch.expired());
}

TEST(DocumentOwnershipTest, NodesSharedBetweenDocumentsKeepEachOtherAlive) {
    auto a = Document();
    auto b = Document();
    std::weak_ptr<PropertyTree> watchA = a;
    ASSERT_TRUE(b->AddPropertyTree("fromA", a->GetPropertyTree("sub")));
    a.reset();
    EXPECT_FALSE(watchA.expired());
    EXPECT_EQ(b->GetProperty("fromA/deep/x")->Value(), kLong);
    b.reset();
    EXPECT_TRUE(watchA.expired());
}

TEST(DocumentOwnershipTest, LongTextsReadAndChangeLikeAnyValue) {
    auto tree = Document();
    auto leaf = tree->GetProperty("url");
    std::string seenNew, seenOld;
    leaf->ValueChangedFrom().Subscribe([&](const std::string& now, const std::string& before) {
        seenNew = now;
        seenOld = before;
    });
    EXPECT_FALSE(leaf->Update(kLong));  // equal to the text read
    leaf->SetValue("short");
    EXPECT_EQ(seenNew, "short");
    EXPECT_EQ(seenOld, kLong);
    auto* json = AsJsonProperty(*tree->GetProperty("sub/deep/x"));
    ASSERT_TRUE(json);
    EXPECT_EQ(json->Text(), kLong);
    EXPECT_EQ(json->ToString(), kLong);
    EXPECT_EQ(std::any_cast<std::string>(json->UntypedValue()), kLong);
}

// The reader gives each table just the room its members need; a table that
// grows past it, gets an index, shrinks and is copied must lose nothing.
TEST(DocumentOwnershipTest, AReadTableGrowsAndShrinksLikeAnyOther) {
    auto tree = JsonParser::ParseJsonToPropertyTree(R"({"a":1,")" + kLongKey + R"(":2,"c":3})");
    for (int i = 0; i < 40; ++i) tree->AddProperty(kLongKey + std::to_string(i), std::to_string(i));
    for (int i = 0; i < 40; i += 2) ASSERT_TRUE(tree->RemoveProperty(kLongKey + std::to_string(i)));
    ASSERT_TRUE(tree->RemoveProperty("a"));
    auto copy = std::make_shared<PropertyTree>();
    copy->SetProperties(tree->Properties());
    tree.reset();
    ASSERT_EQ(copy->Properties().size(), 22u);
    EXPECT_EQ(copy->Properties()[0].first, kLongKey);
    EXPECT_EQ(copy->GetProperty(kLongKey)->Value(), "2");
    EXPECT_EQ(copy->GetProperty("c")->Value(), "3");
    EXPECT_FALSE(copy->ContainsKey("a"));
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(copy->ContainsKey(kLongKey + std::to_string(i)), i % 2 == 1) << i;
    EXPECT_EQ(copy->GetProperty(kLongKey + "39")->Value(), "39");
}

}  // namespace
