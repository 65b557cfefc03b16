#include "framework/util/NameTable.h"
#include "vyn/http/CertVerifier.h"
#include "vyn/http/EdgeTransformer.h"
#include "vyn/http/HttpClientListener.h"
#include "vyn/http/HttpNetworkEventReporter.h"
#include "vyn/http/ProxyAuthenticationCallback.h"

namespace vyn::http {

CertVerifier::~CertVerifier() = default;
EdgeTransformer::~EdgeTransformer() = default;
HttpClientListener::~HttpClientListener() = default;
HttpNetworkEventReporter::~HttpNetworkEventReporter() = default;
ProxyAuthenticationCallback::~ProxyAuthenticationCallback() = default;

namespace {

using T = EdgeTransformer::TransformRequestResult::Result;
// The token-expiry results and the LUMO refusal were added after the printer and never got their names in it.
constexpr auto kTransformNames = nameTable<T>({
    {T::SUCCESS, "SUCCESS"},
    {T::INVALID_PARAMETERS, "INVALID_PARAMETERS"},
    {T::MALFORMED_REQUEST, "MALFORMED_REQUEST"},
    {T::EDGE_ENVIRONMENT_UNAVAILABLE, "EDGE_ENVIRONMENT_UNAVAILABLE"},
    {T::EDGE_AUTHENTICATION_FAILED, "EDGE_AUTHENTICATION_FAILED"},
    {T::EDGE_SSL_CONNECTION_ERROR, "EDGE_SSL_CONNECTION_ERROR"},
    {T::UNKNOWN, "UNKNOWN"},
});

}  // namespace

std::ostream& operator<<(std::ostream& os, const EdgeTransformer::TransformRequestResult::Result& result) {
    return kTransformNames.printOrUnexpected(os, result);
}

}  // namespace vyn::http
