/*
 * Runs XPath look-ups for the edge readers and turns the status of each query into a Result,
 * logging the failures on the way.
 */
#include "edge/config/EdgeXml.h"

#include "platform/logger/Log.h"

namespace vyn::edge {

namespace {
VYNLogger* const kLogger = VYNLogger_getLogger("vyn.edge");
}  // namespace

EdgeConfigResponse::Result getNodeSet(const xml::Document& doc, const char* xpath, xml::QueryResult& result) {
    result = doc.select(xpath);
    switch (result.status) {
        case xml::QueryStatus::FOUND:
            return EdgeConfigResponse::SUCCESS;
        case xml::QueryStatus::NOT_FOUND:
            VYN_LOG_WARNING(kLogger) << "xpath [" << xpath << "] does not exist";
            return EdgeConfigResponse::ELEMENT_DOES_NOT_EXIST;
        case xml::QueryStatus::NO_CONTEXT:
            VYN_LOG_ERROR(kLogger) << "xpathCtx is null";
            return EdgeConfigResponse::PARSING_FAILURE;
        // Leaves the switch for the error return at the end.
        case xml::QueryStatus::NO_RESULT:
            break;
    }
    VYN_LOG_ERROR(kLogger) << "xpathObj is null";
    return EdgeConfigResponse::PARSING_FAILURE;
}

bool readElementText(const xml::Document& doc, const char* xpath, std::string& text) {
    xml::QueryResult found;
    if (getNodeSet(doc, xpath, found) != EdgeConfigResponse::SUCCESS) {
        return false;
    }
    const xml::Node element = found.nodes.front();
    if (!element.hasChildren()) {
        return false;
    }
    for (xml::Node child = element.firstChild(); child; child = child.next()) {
        if (child.isElement()) {
            text = child.text();
        }
    }
    // True does not promise that `text` was written: when the children include no element, it
    // keeps the caller's value, as it does on false. Callers should therefore give it a defined
    // value first.
    return true;
}

}  // namespace vyn::edge
