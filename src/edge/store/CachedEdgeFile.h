#pragma once

#include <string>

namespace vyn::edge {

/// The declaration line that starts the edge area's own XML files.
inline constexpr const char* kCachedXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

/// One of the edge area's files in the configuration directory, kept encrypted through the storage library.
/// The path is built anew at every access, from the configuration directory as it is then. A file that is
/// missing or damaged reads as a failure. Safe on any thread; every call blocks on the file system.
class CachedEdgeFile {
public:
    explicit constexpr CachedEdgeFile(const char* name) : name_(name) {}

    std::string path() const;
    /// The file's text up to its first NUL byte; false, leaving `text` alone, when it cannot be read.
    bool read(std::string& text) const;
    /// Replaces the file's text; an empty text empties it.
    bool write(const std::string& text) const;

private:
    const char* name_;
};

}  // namespace vyn::edge
