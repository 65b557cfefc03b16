#pragma once

#include <string_view>

namespace vyn::http {

/// Whether HttpUtils::encodeForHttp would change `text`: it holds a space or a byte from 0x80. Lets a caller that
/// keeps a plain text as it is skip the copy that encodeForHttp returns.
bool needsHttpEncoding(std::string_view text);

}  // namespace vyn::http
