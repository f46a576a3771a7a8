#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

/// A strict JSON reader for small answers read once: the text is checked and indexed in
/// one pass, without copying strings or numbers out of it. Much cheaper than a
/// QJsonDocument for the remote gauge's answers, which come every refresh.
namespace velto::JsonTree {

enum class Kind : std::uint8_t { Null, False, True, Number, String, Array, Object };

/// One value. Strings and numbers are views into the parsed text, which must outlive it.
struct Node {
    Kind kind = Kind::Null;
    /// A string's contents between the quotes, escapes as written; a number's text.
    std::string_view text;
    /// Whether a string holds escapes (then string() decodes them).
    bool escaped = false;
    /// Index of the first child (arrays: elements; objects: key, value, key, value...);
    /// 0 for none.
    std::uint32_t child = 0;
    /// Index of the next sibling; 0 for none.
    std::uint32_t next = 0;
};

/// A parsed text: node 0 is the top value.
struct Tree {
    std::vector<Node> nodes;

    const Node& root() const { return nodes.front(); }
    /// The member @p name of object @p node (the first, if given twice); null if there is
    /// none or @p node is no object.
    const Node* member(const Node& node, std::string_view name) const;
    /// The elements of array @p node, in order; empty for anything else.
    std::vector<const Node*> elements(const Node& node) const;
    /// A string node's text, escapes decoded; empty for anything else.
    static QString string(const Node& node);
};

/// Why a text is not JSON, and where.
struct Failure {
    const char* what;
    std::size_t offset;
};

/// Parses @p text, which must be one JSON value with only spaces around it and nest no
/// deeper than @p maxDepth (the top value is at depth 1). Fills @p tree (whose memory is reused) or
/// says what is wrong.
std::optional<Failure> parse(std::string_view text, Tree& tree, int maxDepth = 64);

} // namespace velto::JsonTree
