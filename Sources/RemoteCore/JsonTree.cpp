/*
 * Parses JSON text into a flat vector of nodes in one recursive-descent pass, then answers lookups
 * on it. Parser moves one cursor forward through the text and pushes each value's node before its
 * children, so a container's index is known when its first child is linked. Children are chained
 * through child and next indexes, where 0 means none because node 0 is the root and never a child.
 * Strings and numbers stay views into the text; only unescaped() copies, when a key or string
 * holding escapes is compared or read.
 */
#include "RemoteCore/JsonTree.h"

#include <cstring>

namespace velto::JsonTree {
namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Used once per parse: m_at only moves forward, and m_failure holds the last fail() so run() can
// return it.
class Parser {
public:
    Parser(std::string_view text, Tree& tree, int maxDepth)
        : m_text(text), m_tree(tree), m_maxDepth(maxDepth) {}

    std::optional<Failure> run() {
        // Clearing keeps the vector's capacity for the next text.
        m_tree.nodes.clear();
        if (!value(0))
            return m_failure;
        // Trailing spaces are allowed; anything else fails, so "1 2" fails at offset 2.
        skipSpace();
        if (m_at != m_text.size())
            return Failure{"text after the value", m_at};
        return std::nullopt;
    }

private:
    bool fail(const char* what) {
        m_failure = Failure{what, m_at};
        return false;
    }

    void skipSpace() {
        while (m_at < m_text.size() && isSpace(m_text[m_at]))
            ++m_at;
    }

    bool literal(std::string_view word, Kind kind) {
        // substr stops at the end of the text, so a cut-off word such as "tru" compares unequal
        // and fails.
        if (m_text.substr(m_at, word.size()) != word)
            return fail("an unknown word");
        m_at += word.size();
        m_tree.nodes.push_back(Node{kind, {}, false, 0, 0});
        return true;
    }

    bool digits() {
        const std::size_t start = m_at;
        while (m_at < m_text.size() && isDigit(m_text[m_at]))
            ++m_at;
        return m_at > start;
    }

    bool number() {
        const std::size_t start = m_at;
        // value() calls this only on '-' or a digit, so m_at is in range. A leading 0 stands
        // alone: in "012" the number ends after the 0 and the 1 is left for the caller, which then
        // fails on it.
        if (m_text[m_at] == '-')
            ++m_at;
        if (m_at < m_text.size() && m_text[m_at] == '0')
            ++m_at;
        else if (!digits())
            return fail("a number without digits");
        if (m_at < m_text.size() && m_text[m_at] == '.') {
            ++m_at;
            if (!digits())
                return fail("a number without digits after its point");
        }
        if (m_at < m_text.size() && (m_text[m_at] == 'e' || m_text[m_at] == 'E')) {
            ++m_at;
            if (m_at < m_text.size() && (m_text[m_at] == '+' || m_text[m_at] == '-'))
                ++m_at;
            if (!digits())
                return fail("a number without digits in its exponent");
        }
        m_tree.nodes.push_back(Node{Kind::Number, m_text.substr(start, m_at - start), false, 0, 0});
        return true;
    }

    bool string() {
        ++m_at; // the opening quote
        const std::size_t start = m_at;
        bool escaped = false;
        // Scans to the closing quote without decoding; escaped records whether string() or
        // member() must decode later.
        for (;;) {
            if (m_at >= m_text.size())
                return fail("a string that does not end");
            const char c = m_text[m_at];
            if (c == '"')
                break;
            // Raw bytes below 0x20, tabs and newlines included, are refused inside a string.
            if (static_cast<unsigned char>(c) < 0x20)
                return fail("a control character in a string");
            if (c == '\\') {
                escaped = true;
                if (++m_at >= m_text.size())
                    return fail("a string that does not end");
                const char e = m_text[m_at];
                if (e == 'u') {
                    // The four characters after u must be hex digits; m_at += 4 plus the ++m_at
                    // below steps past them.
                    for (int i = 1; i <= 4; ++i)
                        if (m_at + i >= m_text.size() || hexValue(m_text[m_at + i]) < 0)
                            return fail("a bad \\u escape");
                    m_at += 4;
                } else if (!std::strchr("\"\\/bfnrt", e) || e == '\0') {
                    return fail("a bad escape");
                }
            }
            ++m_at;
        }
        m_tree.nodes.push_back(
            Node{Kind::String, m_text.substr(start, m_at - start), escaped, 0, 0});
        ++m_at; // the closing quote
        return true;
    }

    // Parses the children of an array or object at @p index, linking them.
    bool children(std::uint32_t index, int depth, bool isObject) {
        const char close = isObject ? '}' : ']';
        // Steps past the opening bracket; an at once closed "[]" or "{}" leaves child at 0.
        ++m_at;
        skipSpace();
        if (m_at < m_text.size() && m_text[m_at] == close) {
            ++m_at;
            return true;
        }
        std::uint32_t last = 0;
        // last of 0 means nothing is linked yet, which works because no child can sit at index 0.
        const auto link = [&](std::uint32_t child) {
            if (last == 0)
                m_tree.nodes[index].child = child;
            else
                m_tree.nodes[last].next = child;
            last = child;
        };
        for (;;) {
            skipSpace();
            if (isObject) {
                if (m_at >= m_text.size() || m_text[m_at] != '"')
                    return fail("an object key that is not a string");
                // The key is linked before its value is parsed, so when the value fails the chain
                // ends at a key; only the failure is reported then.
                const auto key = static_cast<std::uint32_t>(m_tree.nodes.size());
                if (!string())
                    return false;
                link(key);
                skipSpace();
                if (m_at >= m_text.size() || m_text[m_at] != ':')
                    return fail("a key without a colon");
                ++m_at;
            }
            const auto element = static_cast<std::uint32_t>(m_tree.nodes.size());
            // Children are one level below their container: in [[1]] the 1 is at depth 2.
            if (!value(depth + 1))
                return false;
            link(element);
            skipSpace();
            if (m_at >= m_text.size())
                return fail("a list or object that does not end");
            if (m_text[m_at] == close) {
                ++m_at;
                return true;
            }
            if (m_text[m_at] != ',')
                return fail("a missing comma");
            ++m_at;
        }
    }

    bool value(int depth) {
        // The top value is at depth 0, so a maxDepth of 64 allows 64 levels and a maxDepth of 0
        // rejects every text.
        if (depth >= m_maxDepth)
            return fail("nesting too deep");
        skipSpace();
        if (m_at >= m_text.size())
            return fail("no value");
        const char c = m_text[m_at];
        switch (c) {
        case '{':
        case '[': {
            // The container is pushed before its children so its index comes first; children()
            // then sets its child link.
            const auto index = static_cast<std::uint32_t>(m_tree.nodes.size());
            m_tree.nodes.push_back(Node{c == '{' ? Kind::Object : Kind::Array, {}, false, 0, 0});
            return children(index, depth, c == '{');
        }
        case '"':
            return string();
        case 't':
            return literal("true", Kind::True);
        case 'f':
            return literal("false", Kind::False);
        case 'n':
            return literal("null", Kind::Null);
        default:
            if (c == '-' || isDigit(c))
                return number();
            return fail("an unexpected character");
        }
    }

    std::string_view m_text;
    Tree& m_tree;
    int m_maxDepth;
    std::size_t m_at = 0;
    Failure m_failure{"", 0};
};

// Encodes one code point as 1 to 4 UTF-8 bytes, e.g. U+00E9 as 0xC3 0xA9.
void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xc0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xe0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    }
}

// The escapes of a checked string decoded to UTF-8; a lone surrogate becomes U+FFFD.
std::string unescaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Reads only digits that string() already checked as hex, so hexValue never gives -1 here.
    const auto hex4 = [&](std::size_t at) {
        char32_t code = 0;
        for (std::size_t i = 0; i < 4; ++i)
            code = code * 16 + static_cast<char32_t>(hexValue(text[at + i]));
        return code;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // A checked string never ends on a backslash, so the escaped character is always there.
        const char e = text[++i];
        switch (e) {
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            char32_t code = hex4(i + 1);
            i += 4;
            if (code >= 0xd800 && code < 0xdc00 && i + 6 < text.size() && text[i + 1] == '\\' &&
                text[i + 2] == 'u') {
                const char32_t low = hex4(i + 3);
                if (low >= 0xdc00 && low < 0xe000) {
                    code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
                    i += 6;
                }
            }
            if (code >= 0xd800 && code < 0xe000)
                code = 0xfffd;
            appendUtf8(out, code);
            break;
        }
        default:
            out += e; // \" \\ \/
        }
    }
    return out;
}

} // namespace

const Node* Tree::member(const Node& node, std::string_view name) const {
    if (node.kind != Kind::Object)
        return nullptr;
    // Walks key nodes only: each key's next is its value, and the value's next is the following
    // key.
    for (std::uint32_t key = node.child; key != 0;) {
        const Node& keyNode = nodes[key];
        const std::uint32_t value = keyNode.next;
        // Keys without escapes compare in place; only escaped keys are decoded for the compare.
        if (keyNode.escaped ? unescaped(keyNode.text) == name : keyNode.text == name)
            return &nodes[value];
        key = nodes[value].next;
    }
    return nullptr;
}

std::vector<const Node*> Tree::elements(const Node& node) const {
    std::vector<const Node*> found;
    if (node.kind != Kind::Array)
        return found;
    // The pointers point into nodes and hold only until the tree is parsed into again.
    for (std::uint32_t at = node.child; at != 0; at = nodes[at].next)
        found.push_back(&nodes[at]);
    return found;
}

QString Tree::string(const Node& node) {
    if (node.kind != Kind::String)
        return {};
    if (!node.escaped)
        return QString::fromUtf8(node.text.data(), static_cast<qsizetype>(node.text.size()));
    const std::string text = unescaped(node.text);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::optional<Failure> parse(std::string_view text, Tree& tree, int maxDepth) {
    return Parser(text, tree, maxDepth).run();
}

} // namespace velto::JsonTree
