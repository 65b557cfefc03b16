#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "vyn/framework/Export.h"
#include "vyn/http/HttpRequestOptions.h"
#include "vyn/http/Request.h"

namespace vyn::http {

/// One part of a multipart form, from a file, a string or a private copy of a buffer.
struct VYN_EXPORT MultiformPart {
    enum Type : std::uint32_t {
        FROM_FILE = 0,
        FROM_STRING = 1,
        FROM_BUFFER = 2,
    };

    MultiformPart() = default;
    MultiformPart(const MultiformPart&) = delete;
    MultiformPart& operator=(const MultiformPart&) = delete;
    ~MultiformPart();

    Type type = FROM_STRING;
    /// The form field's name.
    std::string name;
    /// FROM_FILE: the file whose contents form the part.
    std::string filePath;
    /// FROM_STRING: the text of the part.
    std::string content;
    /// FROM_BUFFER: the copied bytes, followed by one zero byte; owned and freed with the part.
    char* buffer = nullptr;
    std::size_t bufferLength = 0;
    /// Extra headers of the part; may be empty.
    std::shared_ptr<HeaderList> headers;
};

/// A request whose options carry the parts of a multipart form, in the order they were added. The host adds the parts
/// before it hands the request to an engine, as it sets every other option; a file part is read only while the
/// request is transferred.
class VYN_EXPORT MultiformRequest : public Request {
public:
    explicit MultiformRequest(const std::string& url);

    void addPartFromFile(const std::string& name, const std::string& filePath, std::shared_ptr<HeaderList> headers);
    void addPartFromString(const std::string& name, const std::string& content, std::shared_ptr<HeaderList> headers);
    /// Copies the bytes at once, so the caller's buffer may go away afterwards.
    void addPartFromBuffer(const std::string& name, const char* buffer, unsigned int length,
                           std::shared_ptr<HeaderList> headers);
};

}  // namespace vyn::http
