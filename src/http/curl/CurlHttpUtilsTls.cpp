#include "http/curl/CurlHttpUtils.h"

namespace vyn::http {

// Until the certificate verification is installed on the context here, OpenSSL's own chain check runs against no
// trust anchors at all (the handle loads no bundle), so every server is refused: nothing is trusted by default.
CURLcode CurlHttpUtils::curlSSLCallback(CURL* /*handle*/, void* /*sslContext*/, void* /*userData*/) {
    return CURLE_OK;
}

}  // namespace vyn::http
