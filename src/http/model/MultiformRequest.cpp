#include "vyn/http/MultiformRequest.h"

#include <cstring>

namespace vyn::http {

MultiformPart::~MultiformPart() {
    delete[] buffer;
}

MultiformRequest::MultiformRequest(const std::string& url) : Request(url) {}

namespace {

std::shared_ptr<MultiformPart> newPart(MultiformPart::Type type, const std::string& name,
                                       std::shared_ptr<HeaderList> headers) {
    auto part = std::make_shared<MultiformPart>();
    part->type = type;
    part->name = name;
    part->headers = std::move(headers);
    return part;
}

}  // namespace

void MultiformRequest::addPartFromFile(const std::string& name, const std::string& filePath,
                                       std::shared_ptr<HeaderList> headers) {
    auto part = newPart(MultiformPart::FROM_FILE, name, std::move(headers));
    part->filePath = filePath;
    getOptions()->multiformParts.push_back(std::move(part));
}

void MultiformRequest::addPartFromString(const std::string& name, const std::string& content,
                                         std::shared_ptr<HeaderList> headers) {
    auto part = newPart(MultiformPart::FROM_STRING, name, std::move(headers));
    part->content = content;
    getOptions()->multiformParts.push_back(std::move(part));
}

void MultiformRequest::addPartFromBuffer(const std::string& name, const char* buffer, unsigned int length,
                                         std::shared_ptr<HeaderList> headers) {
    auto part = newPart(MultiformPart::FROM_BUFFER, name, std::move(headers));
    // Counted in size_t: the largest unsigned length plus its zero byte would wrap to an empty allocation.
    part->buffer = new char[static_cast<std::size_t>(length) + 1]();
    if (buffer != nullptr && length > 0) {
        std::memcpy(part->buffer, buffer, length);
    }
    part->bufferLength = length;
    getOptions()->multiformParts.push_back(std::move(part));
}

}  // namespace vyn::http
