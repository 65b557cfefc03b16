#pragma once

#include <string>

#include <gmock/gmock.h>

#include "vyn/http/HttpNetworkEventReporter.h"

namespace vyn::http::test {

class MockHttpNetworkEventReporter : public HttpNetworkEventReporter {
public:
    MOCK_METHOD(void, hintNetworkInterfaceMightHaveDropped, (const std::string&), (override));
    MOCK_METHOD(void, hintNetworkStackNotReady, (const std::string&), (override));
    MOCK_METHOD(void, hintNetworkIsInUse, (const std::string&), (override));
    MOCK_METHOD(void, edgeInfrastructureEvent, (const std::string&, const std::string&), (override));
};

}  // namespace vyn::http::test
