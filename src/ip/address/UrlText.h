#pragma once

#include <string>

/// The two cuts of a URL that the host-name check and the URL helpers share. They search for delimiters and parse no
/// grammar; the URL helpers add their logging around them.
namespace vyn::ip::urltext {

/// The text before the first "://"; "" when there is none or it starts the text.
std::string protocolOf(const std::string& url);

/// Path, query and fragment: from the first '/' after the host start (after the first "://", or 0) to the end;
/// "" when there is no such '/'.
std::string requestOf(const std::string& url);

/// The offset just after the first "://", or 0 when there is none.
std::size_t hostStartOf(const std::string& url);

}  // namespace vyn::ip::urltext
