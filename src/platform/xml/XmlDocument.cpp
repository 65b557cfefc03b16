#include "platform/xml/XmlDocument.h"

#include <climits>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include "framework/util/CHandle.h"
#include "platform/xml/XmlLibrary.h"

namespace vyn::xml {

namespace {

using XPathContextPtr = CHandle<xmlXPathContext, xmlXPathFreeContext>;
using XPathObjectPtr = CHandle<xmlXPathObject, xmlXPathFreeObject>;

// Without XML_PARSE_NOENT entities stay unexpanded references; without XML_PARSE_DTDLOAD no external subset
// is read; NONET keeps libxml2 off the network whatever a document asks for.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

void ignoreStructuredError(void*, xmlErrorPtr) {}

}  // namespace

bool Node::isElement() const {
    return node_ != nullptr && node_->type == XML_ELEMENT_NODE;
}

std::string_view Node::name() const {
    if (!isElement() || node_->name == nullptr) {
        return {};
    }
    return reinterpret_cast<const char*>(node_->name);
}

Node Node::firstChild() const {
    return Node(node_ != nullptr ? node_->children : nullptr);
}

Node Node::next() const {
    return Node(node_ != nullptr ? node_->next : nullptr);
}

std::string Node::content() const {
    if (node_ == nullptr || node_->content == nullptr ||
        (node_->type != XML_TEXT_NODE && node_->type != XML_CDATA_SECTION_NODE)) {
        return {};
    }
    return reinterpret_cast<const char*>(node_->content);
}

void Document::Free::operator()(_xmlDoc* doc) const noexcept {
    xmlFreeDoc(doc);
}

Document::~Document() = default;

std::optional<Document> Document::parse(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(INT_MAX)) {
        return std::nullopt;
    }
    ensureLibraryInitialised();
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, kParseOptions);
    if (doc == nullptr) {
        return std::nullopt;
    }
    return Document(doc);
}

Node Document::root() const {
    return Node(xmlDocGetRootElement(doc_.get()));
}

QueryResult Document::select(const char* xpath) const {
    QueryResult result;
    XPathContextPtr context(xmlXPathNewContext(doc_.get()));
    if (!context) {
        result.status = QueryStatus::NO_CONTEXT;
        return result;
    }
    context->error = ignoreStructuredError;
    XPathObjectPtr object(xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath), context.get()));
    if (!object) {
        result.status = QueryStatus::NO_RESULT;
        return result;
    }
    const xmlNodeSet* nodes = object->nodesetval;
    if (object->type != XPATH_NODESET || nodes == nullptr || nodes->nodeNr <= 0) {
        result.status = QueryStatus::NOT_FOUND;
        return result;
    }
    result.nodes.reserve(static_cast<std::size_t>(nodes->nodeNr));
    for (int i = 0; i < nodes->nodeNr; ++i) {
        result.nodes.emplace_back(nodes->nodeTab[i]);
    }
    result.status = QueryStatus::FOUND;
    return result;
}

}  // namespace vyn::xml
