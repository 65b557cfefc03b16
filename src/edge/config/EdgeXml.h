#pragma once

#include <string>

#include "platform/xml/XmlDocument.h"
#include "vyn/edge/EdgeConfigResponse.h"

/// The XML look-ups that the configuration answer and the cached edge files share.
namespace vyn::edge {

/// The nodes that `xpath` selects in `doc`: SUCCESS with at least one node, ELEMENT_DOES_NOT_EXIST (with a
/// warning) with none, PARSING_FAILURE (with an error) when the look-up itself fails.
EdgeConfigResponse::Result getNodeSet(const xml::Document& doc, const char* xpath, xml::QueryResult& result);

/// The text of the first element that `xpath` selects, read from its element children: the text of each in
/// turn, the last one winning, so that the writer's indentation between them does not count. False when there
/// is no such element or it has no child node at all.
bool readElementText(const xml::Document& doc, const char* xpath, std::string& text);

}  // namespace vyn::edge
