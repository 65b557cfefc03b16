#include "framework/util/NameTable.h"
#include "vyn/http/HttpClientError.h"
#include "vyn/http/HttpClientResult.h"
#include "vyn/http/IdentityMatchModel.h"

namespace vyn::http {
namespace {

using R = HttpClientResult::Result;
// READ_ERROR and TOO_MANY_REDIRECTS_ERROR have never had a printed name; log readers know them by number.
constexpr auto kResultNames = nameTable<R>({
    {R::SUCCESS, "SUCCESS"},
    {R::URL_NOT_SET_ERROR, "URL_NOT_SET_ERROR"},
    {R::HTTP_CONFIGURATION_ERROR, "HTTP_CONFIGURATION_ERROR"},
    {R::UNRESOLVED_HOST_ERROR, "UNRESOLVED_HOST_ERROR"},
    {R::HOST_UNREACHABLE_ERROR, "HOST_UNREACHABLE_ERROR"},
    {R::CONNECTION_TIMEOUT_ERROR, "CONNECTION_TIMEOUT_ERROR"},
    {R::CERTIFICATE_VALIDATION_ERROR, "CERTIFICATE_VALIDATION_ERROR"},
    {R::CLIENT_CERTIFICATE_ERROR, "CLIENT_CERTIFICATE_ERROR"},
    {R::REQUEST_CANCELLED, "REQUEST_CANCELLED"},
    {R::UNSUPPORTED_PROTOCOL_ERROR, "UNSUPPORTED_PROTOCOL_ERROR"},
    {R::COULDNT_RESOLVE_PROXY_ERROR, "COULDNT_RESOLVE_PROXY_ERROR"},
    {R::POLICY_NOT_ENFORCED_ERROR, "POLICY_NOT_ENFORCED_ERROR"},
    {R::POLICY_NOT_AVAILABLE_ERROR, "POLICY_NOT_AVAILABLE_ERROR"},
    {R::UNRESOLVED_PROXY_ERROR, "UNRESOLVED_PROXY_ERROR"},
    {R::REQUEST_LOST, "REQUEST_LOST"},
    {R::FILE_READ_ERROR, "FILE_READ_ERROR"},
    {R::EDGE_AUTHENTICATION_FAILED, "EDGE_AUTHENTICATION_FAILED"},
    {R::EDGE_DISABLED_BY_LUMO_POLICY, "EDGE_DISABLED_BY_LUMO_POLICY"},
    {R::SSL_CONNECTION_ERROR, "SSL_CONNECTION_ERROR"},
    {R::FILE_WRITE_ERROR, "FILE_WRITE_ERROR"},
    {R::URL_FORMAT_ERROR, "URL_FORMAT_ERROR"},
    {R::UNKNOWN_ERROR, "UNKNOWN_ERROR"},
});

using E = HttpClientError::Error;
constexpr auto kErrorNames = nameTable<E>({
    {E::SUCCESS, "SUCCESS"},
    {E::URL_NOT_SET_ERROR, "URL_NOT_SET_ERROR"},
    {E::INVALID_PARAMETER_ERROR, "INVALID_PARAMETER_ERROR"},
    {E::REQUEST_NOT_SET_ERROR, "REQUEST_NOT_SET_ERROR"},
    {E::UNABLE_TO_CANCEL_REQUEST_ERROR, "UNABLE_TO_CANCEL_REQUEST_ERROR"},
    {E::UNABLE_TO_PROCESS_REQUEST_ERROR, "UNABLE_TO_PROCESS_REQUEST_ERROR"},
    {E::POLICY_NOT_ENFORCED_ERROR, "POLICY_NOT_ENFORCED_ERROR"},
    {E::POLICY_NOT_AVAILABLE_ERROR, "POLICY_NOT_AVAILABLE_ERROR"},
    {E::FILE_READ_ERROR, "FILE_READ_ERROR"},
    {E::UNRESOLVED_HOST_ERROR, "UNRESOLVED_HOST_ERROR"},
    {E::UNKNOWN_ERROR, "UNKNOWN_ERROR"},
});

constexpr auto kModelNames = nameTable<IdentityMatchModel>({
    {IdentityMatchModel::SOFT_MATCH, "SOFT_MATCH"},
    {IdentityMatchModel::STRICT_MATCH, "STRICT_MATCH"},
});

}  // namespace

std::ostream& operator<<(std::ostream& os, const HttpClientResult::Result& result) {
    return kResultNames.print(os, result);
}

std::ostream& operator<<(std::ostream& os, const HttpClientError::Error& error) {
    return kErrorNames.print(os, error);
}

std::ostream& operator<<(std::ostream& os, const IdentityMatchModel& model) {
    // A model without a name leaves the stream as it was.
    if (const char* name = kModelNames.find(model)) {
        os << name;
    }
    return os;
}

}  // namespace vyn::http
