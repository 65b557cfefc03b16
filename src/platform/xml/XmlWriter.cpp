#include "platform/xml/XmlWriter.h"

#include <algorithm>
#include <climits>

#include <libxml/chvalid.h>
#include <libxml/tree.h>
#include <libxml/xmlstring.h>
#include <libxml/xmlwriter.h>

#include "platform/xml/XmlLibrary.h"

namespace vyn::xml {

namespace {

const xmlChar* xml(const std::string& text) {
    return reinterpret_cast<const xmlChar*>(text.c_str());
}

}  // namespace

bool isValidElementName(std::string_view name) {
    if (name.empty() || name.find('\0') != std::string_view::npos) {
        return false;
    }
    const std::string copy(name);
    return xmlValidateNCName(xml(copy), 0) == 0;
}

bool isValidText(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(INT_MAX)) {
        return false;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t offset = 0;
    while (offset < text.size()) {
        int length = static_cast<int>(std::min<std::size_t>(text.size() - offset, 4));
        const int c = xmlGetUTF8Char(bytes + offset, &length);
        if (c < 0 || length <= 0 || !xmlIsCharQ(c)) {
            return false;
        }
        offset += static_cast<std::size_t>(length);
    }
    return true;
}

void Writer::FreeBuffer::operator()(_xmlBuffer* buffer) const noexcept {
    xmlBufferFree(buffer);
}

void Writer::FreeWriter::operator()(_xmlTextWriter* writer) const noexcept {
    xmlFreeTextWriter(writer);
}

Writer::Writer() {
    ensureLibraryInitialised();
    buffer_.reset(xmlBufferCreate());
    if (!buffer_) {
        status_ = Status::NO_BUFFER;
        return;
    }
    writer_.reset(xmlNewTextWriterMemory(buffer_.get(), 0));
    if (!writer_) {
        status_ = Status::NO_WRITER;
    }
}

Writer::~Writer() = default;

bool Writer::check(int libxmlResult) {
    if (libxmlResult < 0) {
        failed_ = true;
    }
    return !failed_;
}

bool Writer::startRoot(std::string_view name, std::string_view version) {
    if (!startElement(name) || !isValidText(version)) {
        failed_ = true;
        return false;
    }
    const std::string value(version);
    return check(xmlTextWriterWriteAttribute(writer_.get(), BAD_CAST "version", xml(value))) &&
           check(xmlTextWriterSetIndent(writer_.get(), 1)) &&
           check(xmlTextWriterSetIndentString(writer_.get(), BAD_CAST " "));
}

bool Writer::startElement(std::string_view name) {
    if (failed_ || !writer_ || !isValidElementName(name)) {
        failed_ = true;
        return false;
    }
    const std::string copy(name);
    return check(xmlTextWriterStartElement(writer_.get(), xml(copy)));
}

bool Writer::element(std::string_view name, std::string_view text) {
    if (!isValidText(text) || !startElement(name)) {
        failed_ = true;
        return false;
    }
    const std::string copy(text);
    return check(xmlTextWriterWriteString(writer_.get(), xml(copy))) && endElement();
}

bool Writer::endElement() {
    if (failed_ || !writer_) {
        failed_ = true;
        return false;
    }
    return check(xmlTextWriterEndElement(writer_.get()));
}

std::optional<std::string> Writer::finish() {
    if (failed_ || !writer_ || !check(xmlTextWriterEndDocument(writer_.get())) ||
        !check(xmlTextWriterFlush(writer_.get()))) {
        return std::nullopt;
    }
    const xmlChar* content = xmlBufferContent(buffer_.get());
    return std::string(content != nullptr ? reinterpret_cast<const char*>(content) : "",
                       static_cast<std::size_t>(xmlBufferLength(buffer_.get())));
}

}  // namespace vyn::xml
