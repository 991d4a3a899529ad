/*
 * Feeds the property list reader XML, binary and malformed text, and checks the value tree it
 * hands back. A successful read gives a root value that is walked with Find and Items and compared
 * through ToText, so each kind is checked by its text form. Input that cannot be parsed gives an
 * empty result instead of a partial tree. One test builds a dictionary directly, without the
 * reader, to fix the rule for repeated keys.
 */
#include "runtime/plist/PropertyList.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdlib>

namespace {

const char* kXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>appId</key><string>com.example.game</string>
  <key>wait_for_deeplink</key><string>TRUE</string>
  <key>flag</key><true/>
  <key>count</key><integer>-42</integer>
  <key>ratio</key><real>2.5</real>
  <key>when</key><date>2001-01-02T00:00:00Z</date>
  <key>blob</key><data>AAEC</data>
  <key>list</key><array><string>a</string><integer>7</integer></array>
  <key>nested</key><dict><key>k</key><string>v</string></dict>
</dict>
</plist>)";

// Scalars come back as their own text, while containers answer only the name of their kind: "list"
// gives "Array" and its content is reachable only through Items. The string "TRUE" keeps its case,
// whereas the boolean true becomes "True", so callers comparing text must expect both spellings.
TEST(PropertyList, ReadsXmlDictionaryWithEveryKindAsText) {
    auto root = rt::ReadPropertyList(std::string_view(kXml));
    ASSERT_TRUE(root);
    ASSERT_TRUE(root->IsDictionary());
    struct Case {
        const char* key;
        const char* text;
    } cases[] = {
        {"appId", "com.example.game"}, {"wait_for_deeplink", "TRUE"}, {"flag", "True"},
        {"count", "-42"},              {"ratio", "2.5"},              {"when", "2001-01-02T00:00:00Z"},
        {"blob", "AAEC"},              {"list", "Array"},             {"nested", "Dictionary"},
    };
    for (const auto& c : cases) {
        const rt::PlistValue* v = root->Find(c.key);
        ASSERT_NE(v, nullptr) << c.key;
        EXPECT_EQ(v->ToText(), c.text) << c.key;
    }
    EXPECT_EQ(root->Find("missing"), nullptr);
    ASSERT_EQ(root->Find("list")->Items().size(), 2u);
    EXPECT_EQ(root->Find("list")->Items()[1].AsInteger(), 7);
    EXPECT_EQ(root->Find("nested")->Find("k")->AsString(), "v");
}

TEST(PropertyList, ReadsBinaryForm) {
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "AppLovin_id", plist_new_string("sdk-key"));
    plist_dict_set_item(dict, "n", plist_new_uint(5));
    char* bin = nullptr;
    uint32_t len = 0;
    // plist_to_bin allocates the buffer, so it has to be released here. It is freed before the
    // values are looked at, which means the returned tree must own its strings and not point into
    // the input.
    plist_to_bin(dict, &bin, &len);
    plist_free(dict);
    ASSERT_NE(bin, nullptr);
    auto root = rt::ReadPropertyList(std::string_view(bin, len));
    std::free(bin);
    ASSERT_TRUE(root && root->IsDictionary());
    EXPECT_EQ(root->Find("AppLovin_id")->ToText(), "sdk-key");
    EXPECT_EQ(root->Find("n")->ToText(), "5");
}

TEST(PropertyList, RefusesWhatIsNotAPropertyList) {
    const char* bad[] = {
        "",
        "not a plist at all",
        "<plist><dict><key>a</key>",  // cut short
        "bplist00\x01\x02",           // binary header, garbage body
        "{\"json\": true}",
    };
    for (const char* text : bad) EXPECT_FALSE(rt::ReadPropertyList(std::string_view(text))) << text;
}

// Find on an array root answers null even though "x" is one of its elements, because lookup goes
// by key only.
TEST(PropertyList, NonDictionaryRootIsKeptAsItsKind) {
    auto root = rt::ReadPropertyList(std::string_view(
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>"));
    ASSERT_TRUE(root);
    EXPECT_FALSE(root->IsDictionary());
    EXPECT_EQ(root->Find("x"), nullptr);
}

// Three entries go in and two remain: the second "a" replaces the value "1" with "3" instead of
// adding an entry, so Entries never shows a key twice here.
TEST(PropertyList, LaterDuplicateKeyWins) {
    auto v = rt::PlistValue::Dictionary({{"a", rt::PlistValue::String("1")},
                                         {"b", rt::PlistValue::String("2")},
                                         {"a", rt::PlistValue::String("3")}});
    EXPECT_EQ(v.Find("a")->AsString(), "3");
    EXPECT_EQ(v.Entries().size(), 2u);
}

}  // namespace
