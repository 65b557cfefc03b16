#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The XML library's own names for its types, declared here so that callers need not include its headers.
struct _xmlBuffer;      // NOLINT(bugprone-reserved-identifier)
struct _xmlTextWriter;  // NOLINT(bugprone-reserved-identifier)

namespace vyn::xml {

/// True when `name` can name an element: an XML name without a namespace prefix.
bool isValidElementName(std::string_view name);

/// True when `text` can stand as character data: valid UTF-8 made only of characters that XML 1.0 allows
/// (no NUL, no control characters but tab, line feed and carriage return).
bool isValidText(std::string_view text);

/// Writes a small document into memory with libxml2's text writer, in the layout of our own files:
///     <Root version="1.0">
///      <branch>
///       <leaf>text</leaf>
///      </branch>
///      <empty/>
///     </Root>
/// Children are indented by one space a level and every line ends with a line feed. The writer writes no
/// declaration of its own. Names and texts that would make the document unreadable are refused: the call
/// answers false and `finish` then gives nothing. One writer per document, on one thread.
class Writer {
public:
    enum class Status {
        READY,
        NO_BUFFER,  ///< the memory buffer could not be created
        NO_WRITER,  ///< the text writer could not be created
    };

    Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    ~Writer();

    Status status() const { return status_; }

    /// Starts the root element with its `version` attribute; indentation begins after it.
    bool startRoot(std::string_view name, std::string_view version);
    bool startElement(std::string_view name);
    /// A leaf on one line; an empty text gives the start tag followed directly by the end tag.
    bool element(std::string_view name, std::string_view text);
    bool endElement();

    /// Ends every open element and the document, and answers the text; nothing when any step failed.
    std::optional<std::string> finish();

private:
    bool check(int libxmlResult);

    struct FreeBuffer {
        void operator()(_xmlBuffer* buffer) const noexcept;
    };
    struct FreeWriter {
        void operator()(_xmlTextWriter* writer) const noexcept;
    };

    // The writer writes into the buffer, so it is declared after it and released before it.
    std::unique_ptr<_xmlBuffer, FreeBuffer> buffer_;
    std::unique_ptr<_xmlTextWriter, FreeWriter> writer_;
    Status status_ = Status::READY;
    bool failed_ = false;
};

}  // namespace vyn::xml
