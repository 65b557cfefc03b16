#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The XML library's own names for its types, declared here so that callers need not include its headers.
struct _xmlDoc;   // NOLINT(bugprone-reserved-identifier)
struct _xmlNode;  // NOLINT(bugprone-reserved-identifier)

/// Reading XML that came from elsewhere: a server's answer or a file of ours that may have been damaged.
/// Documents are parsed without network access, without loading a DTD or expanding its entities, and
/// without printing anything; libxml2's own limits on depth and size make huge or deeply nested input fail
/// promptly. Safe on any thread, one document per caller.
namespace vyn::xml {

/// A view of one node of a Document; valid while the document lives. A default-built node is "no node".
class Node {
public:
    Node() = default;
    explicit Node(_xmlNode* node) : node_(node) {}

    explicit operator bool() const { return node_ != nullptr; }

    bool isElement() const;
    /// The element's name; empty for nodes that are not elements.
    std::string_view name() const;
    Node firstChild() const;
    Node next() const;
    bool hasChildren() const { return static_cast<bool>(firstChild()); }

    /// The content of this node when it is text or CDATA; empty for any other node.
    std::string content() const;
    /// The element's text: the content of its first child node, empty when it has none or when that child
    /// carries no text (an element, an unexpanded entity).
    std::string text() const { return firstChild().content(); }

private:
    _xmlNode* node_ = nullptr;
};

/// The outcome of an XPath look-up.
enum class QueryStatus {
    FOUND,       ///< at least one node matched
    NOT_FOUND,   ///< the expression matched nothing
    NO_CONTEXT,  ///< no XPath context could be made
    NO_RESULT,   ///< the expression gave no result object
};

struct QueryResult {
    QueryStatus status = QueryStatus::NO_RESULT;
    std::vector<Node> nodes;  ///< document order
};

/// One parsed, read-only document.
class Document {
public:
    /// The document, or nothing when `text` is not well-formed XML (or is larger than libxml2 can take).
    static std::optional<Document> parse(std::string_view text);

    Document(Document&&) noexcept = default;
    Document& operator=(Document&&) noexcept = default;
    ~Document();

    Node root() const;
    /// The nodes that an XPath expression selects.
    QueryResult select(const char* xpath) const;

private:
    struct Free {
        void operator()(_xmlDoc* doc) const noexcept;
    };
    explicit Document(_xmlDoc* doc) : doc_(doc) {}

    std::unique_ptr<_xmlDoc, Free> doc_;
};

}  // namespace vyn::xml
