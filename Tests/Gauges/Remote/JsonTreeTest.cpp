// The JSON reader the remote gauge parses its answers with: what it takes, what it
// refuses, and the strings it decodes.

#include "RemoteCore/JsonTree.h"

#include <gtest/gtest.h>
#include <string>

namespace velto {
namespace {

using JsonTree::Kind;

// parse returns a failure that is empty on success, so a text is accepted when none comes back.
bool accepts(std::string_view text) {
    JsonTree::Tree tree;
    return !JsonTree::parse(text, tree);
}

TEST(JsonTreeTest, TakesJsonAndRefusesWhatIsNot) {
    for (const char* good : {"{}", "[]", " [1, -0.5, 2e10, 1E-3, true, false, null, \"x\"] ",
                             "{\"a\":{\"b\":[[]]}}", "\"\\u00e9\\n\"", "0", "-0"}) {
        EXPECT_TRUE(accepts(good)) << good;
    }
    // Refused: empty text, trailing commas, missing separators, unquoted keys, leading zeros,
    // numbers without digits after a dot, sign or exponent, a leading plus, partial literals, a
    // raw newline in a string, bad escapes, unclosed values and anything after the first value.
    for (const char* bad : {"",       " ",    "[1,]", "{\"a\":1,}", "[1 2]",   "{\"a\" 1}",
                            "{a:1}",  "01",   "1.",   ".5",         "-",       "1e",
                            "+1",     "tru",  "nul",  "[\"a\nb\"]", "\"\\x\"", "\"\\u12g4\"",
                            "\"open", "[1]]", "{}{}", "NaN",        "[",       "{\"a\":"}) {
        EXPECT_FALSE(accepts(bad)) << bad;
    }
    // Sixty-four levels of nesting parse, and a sixty-fifth is refused.
    EXPECT_TRUE(accepts(std::string(64, '[') + std::string(64, ']')));
    EXPECT_FALSE(accepts(std::string(65, '[') + std::string(65, ']'))) << "bounded depth";
    JsonTree::Tree tree;
    const auto failure = JsonTree::parse("[1, 2,, 3]", tree);
    ASSERT_TRUE(failure);
    // Offset 6 is the second comma of the pair, where a value should have started.
    EXPECT_EQ(failure->offset, 6u);
}

TEST(JsonTreeTest, MembersAndStringsReadAsWritten) {
    JsonTree::Tree tree;
    // The text holds a key given twice, an escaped key, a surrogate pair, a lone high surrogate,
    // and an escaped slash, backslash and quote; the parse still succeeds.
    const std::string text =
        R"({"k": 1, "k": 2, "n\u0061me": "caf\u00e9 \ud83d\ude00 \ud800 a\/b\\\"", "list": [3, {"x": null}, "s"]})";
    ASSERT_FALSE(JsonTree::parse(text, tree));
    const JsonTree::Node& root = tree.root();
    ASSERT_NE(tree.member(root, "k"), nullptr);
    EXPECT_EQ(tree.member(root, "k")->text, "1") << "the first of a key given twice";
    const JsonTree::Node* name = tree.member(root, "name");
    ASSERT_NE(name, nullptr) << "an escaped key matches its decoded name";
    EXPECT_EQ(JsonTree::Tree::string(*name),
              QString::fromUtf8("caf\xc3\xa9 \xf0\x9f\x98\x80 \xef\xbf\xbd a/b\\\""));
    EXPECT_EQ(tree.member(root, "missing"), nullptr);
    const JsonTree::Node* list = tree.member(root, "list");
    ASSERT_NE(list, nullptr);
    // elements returns node pointers in document order.
    const auto elements = tree.elements(*list);
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(elements[0]->kind, Kind::Number);
    EXPECT_EQ(tree.member(*elements[1], "x")->kind, Kind::Null);
    EXPECT_EQ(JsonTree::Tree::string(*elements[2]), "s");
    EXPECT_TRUE(tree.elements(root).empty()) << "an object has no elements";
    EXPECT_EQ(tree.member(*list, "x"), nullptr) << "an array has no members";
}

} // namespace
} // namespace velto
