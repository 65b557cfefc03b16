#include "vyn/edge/GlobalEdgeState.h"

#include "framework/util/NameTable.h"
#include "vyn/edge/GetEdgeConfigurationListener.h"
#include "vyn/edge/GlobalEdgeStateObserver.h"

namespace vyn::edge {

namespace {

using Get = GlobalEdgeState::GetEdgeConfigurationResult;
constexpr auto kGetNames = nameTable<Get::Result>({
    {Get::SUCCESS, "SUCCESS"},
    {Get::EDGE_CONNECTIVITY_UNAVAILABLE, "EDGE_CONNECTIVITY_UNAVAILABLE"},
    {Get::SERVICE_NAME_UNAVAILABLE, "SERVICE_NAME_UNAVAILABLE"},
    {Get::EDGE_SERVER_CONNECTION_PARAMS_UNAVAILABLE, "EDGE_SERVER_CONNECTION_PARAMS_UNAVAILABLE"},
    {Get::EDGE_AUTHENTICATION_FAILED, "EDGE_AUTHENTICATION_FAILED"},
    {Get::EDGE_SERVER_CERTIFICATE_VALIDATION_ERROR, "EDGE_SERVER_CERTIFICATE_VALIDATION_ERROR"},
    {Get::INVALID_EDGE_CONFIGURATION, "INVALID_EDGE_CONFIGURATION"},
    {Get::INTERNAL_ERROR, "INTERNAL_ERROR"},
    {Get::REQUEST_SUBMITTED, "REQUEST_SUBMITTED"},
    {Get::INVALID_ARGUMENT, "INVALID_ARGUMENT"},
    {Get::CREDENTIALS_NOT_SET, "CREDENTIALS_NOT_SET"},
    {Get::SSL_CONNECTION_ERROR, "SSL_CONNECTION_ERROR"},
    {Get::TOO_MANY_REQUESTS, "TOO_MANY_REQUESTS"},
});

using Terminate = GlobalEdgeState::TerminateEdgeSessionResult;
// 3, "no configuration to end", never had a printed name.
constexpr auto kTerminateNames = nameTable<Terminate::Result>({
    {Terminate::SUCCESS, "SUCCESS"},
    {Terminate::INVALID_CREDENTIALS, "INVALID_CREDENTIALS"},
    {Terminate::EDGE_CONNECTIVITY_UNAVAILABLE, "EDGE_CONNECTIVITY_UNAVAILABLE"},
    {Terminate::UNKNOWN_ERROR, "UNKNOWN_ERROR"},
});

}  // namespace

GlobalEdgeState::~GlobalEdgeState() = default;
GlobalEdgeStateObserver::~GlobalEdgeStateObserver() = default;
GetEdgeConfigurationListener::~GetEdgeConfigurationListener() = default;

std::ostream& operator<<(std::ostream& os, const GlobalEdgeState::GetEdgeConfigurationResult::Result& result) {
    return kGetNames.printOrUnexpected(os, result);
}

std::ostream& operator<<(std::ostream& os, const GlobalEdgeState::TerminateEdgeSessionResult::Result& result) {
    return kTerminateNames.printOrUnexpected(os, result);
}

}  // namespace vyn::edge
