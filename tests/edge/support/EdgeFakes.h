/*
 * Stands in for the global edge state and the detection controller in tests that need neither
 * network nor threads. Both classes are plain gMock mocks: a call is answered by the ON_CALL or
 * EXPECT_CALL that the test set up, and otherwise by gMock's default, such as false, a null
 * pointer or an empty container. The two know nothing of each other until a test makes
 * getEdgeDetectionController of the first return an instance of the second.
 */
#pragma once

#include <gmock/gmock.h>

#include "vyn/edge/CredentialsManager.h"
#include "vyn/edge/EdgeConfigRequest.h"
#include "vyn/edge/EdgeDetectionController.h"
#include "vyn/edge/GetEdgeConfigurationListener.h"
#include "vyn/edge/GlobalEdgeState.h"
#include "vyn/edge/GlobalEdgeStateObserver.h"
#include "vyn/edge/HalvicServerManager.h"
#include "vyn/edge/LUMOPolicyManager.h"

namespace vyn::edge::test {

// Setters do not feed getters here. After setEdgeDomain, getEdgeDomain still returns an empty
// string unless the test gives it an action. The override on each method turns a changed interface
// signature into a compile error instead of a mock that is silently never called.
class MockGlobalEdgeState : public GlobalEdgeState {
public:
    // Three bools in a row: swapped values still compile, so expectations do better to spell out
    // each one than to use a wildcard.
    MOCK_METHOD(void, onVisibilityChange, (bool, bool, bool), (override));
    MOCK_METHOD(bool, isEdgeConnectivityAvailable, (), (override));
    MOCK_METHOD(bool, isInternalConnectivityAvailable, (), (override));
    // Registering stores nothing and no observer is ever notified by the mock. A test that needs a
    // notification has to capture the pointer, with SaveArg for example, and call the observer
    // itself.
    MOCK_METHOD(void, registerObserver, (std::shared_ptr<GlobalEdgeStateObserver>), (override));
    MOCK_METHOD(void, unregisterObserver, (std::shared_ptr<GlobalEdgeStateObserver>), (override));
    MOCK_METHOD(std::shared_ptr<Credentials>, getEdgeCredentials, (), (override));
    // Shares its name and argument count with the bool overload below, so a bare wildcard is
    // ambiguous. A typed matcher such as An<bool>() picks the overload.
    MOCK_METHOD(GetEdgeConfigurationResult, getEdgeConfiguration, (const std::set<std::string>&), (override));
    MOCK_METHOD(GetEdgeConfigurationResult, getEdgeConfiguration, (bool), (override));
    // The integer reference is an output that the mock leaves untouched; an action such as
    // SetArgReferee<1> has to fill it if the caller reads it. In the shorter overload below the
    // same argument has index 0.
    MOCK_METHOD(GetEdgeConfigurationResult, getEdgeConfigurationAsync,
                (const std::set<std::string>&, std::uint32_t&, std::shared_ptr<GetEdgeConfigurationListener>),
                (override));
    MOCK_METHOD(GetEdgeConfigurationResult, getEdgeConfigurationAsync,
                (std::uint32_t&, std::shared_ptr<GetEdgeConfigurationListener>), (override));
    MOCK_METHOD(std::string, getEdgeDomain, (), (override));
    MOCK_METHOD(void, setEdgeDomain, (const std::string&, bool, bool), (override));
    MOCK_METHOD(void, removeEdgeConfig, (), (override));
    MOCK_METHOD(TerminateEdgeSessionResult, terminateEdgeSession, (), (override));
    // Null by default. An action Return(controller) keeps its own shared_ptr copy for as long as
    // the mock holds the action, so a controller that in turn owns this mock would form a cycle
    // and neither would be destroyed.
    MOCK_METHOD(std::shared_ptr<EdgeDetectionController>, getEdgeDetectionController, (), (override));
    MOCK_METHOD(void, setEdgeConfigRequest, (std::shared_ptr<EdgeConfigRequest>), (override));
    MOCK_METHOD(void, setEdgeDetectionController, (std::shared_ptr<EdgeDetectionController>), (override));
    MOCK_METHOD(void, setCredentialsManager, (std::shared_ptr<CredentialsManager>), (override));
    MOCK_METHOD(void, setLUMOPolicyManager, (std::shared_ptr<LUMOPolicyManager>), (override));
    MOCK_METHOD(std::shared_ptr<LUMOPolicyManager>, getLUMOPolicyManager, (), (override));
    MOCK_METHOD(void, addRecentlyFailedServer, (const std::string&, int), (override));
    MOCK_METHOD(bool, isEdgeConfigAvailable, (bool), (override));
    MOCK_METHOD(void, setCachedEdgeConfig, (const EdgeConfig&), (override));
    MOCK_METHOD(void, updateEdgeServiceRecords, (), (override));
    MOCK_METHOD(void, setHalvicServerManager, (std::shared_ptr<HalvicServerManager>), (override));
    MOCK_METHOD(std::shared_ptr<HalvicServerManager>, getHalvicServerManager, (), (override));
    MOCK_METHOD(void, stopIpInterfaceChangeMonitor, (), (override));
};

// Holds no records, no domains and no detection thread, so code under test sees a controller that
// finds nothing until the test says otherwise.
class MockEdgeDetectionController : public EdgeDetectionController {
public:
    MOCK_METHOD(bool, isEdgeAvailable, (), (override));
    MOCK_METHOD(bool, isOnPremServerAvailable, (), (override));
    // Empty by default, also after setServiceRecordsFromThinClient: the mock does not pass those
    // records on.
    MOCK_METHOD(std::vector<EdgeServiceRecordData>, getEdgeServiceRecordData, (), (override));
    MOCK_METHOD(std::string, findIPbyHost, (const std::string&), (override));
    MOCK_METHOD(bool, isWendleVDILUMO, (), (override));
    MOCK_METHOD(void, setLastSucceededEdgeRecordAndServer, (const std::string&, const std::string&, bool), (override));
    MOCK_METHOD(void, setEdgeRecordAndIp, (const std::string&, const std::string&), (override));
    MOCK_METHOD(void, terminateEdgeSession, (), (override));
    MOCK_METHOD(void, resetReachableEdgeServer, (), (override));
    MOCK_METHOD(std::vector<ServiceRecord>, getInternalServiceRecords, (bool), (override));
    MOCK_METHOD(void, enqueueProperEdgeTransitionEvent, (), (override));
    MOCK_METHOD(void, registerVisibilityChangeObserver, (std::shared_ptr<VisibilityChangeObserver>), (override));
    MOCK_METHOD(void, unregisterVisibilityChangeObserver, (std::shared_ptr<VisibilityChangeObserver>), (override));
    MOCK_METHOD(void, registerNetworkSensingObserver, (std::shared_ptr<NetworkSensingObserver>), (override));
    MOCK_METHOD(void, unregisterNetworkSensingObserver, (std::shared_ptr<NetworkSensingObserver>), (override));
    MOCK_METHOD(void, setDomains, (const std::string&, const std::string&, bool), (override));
    MOCK_METHOD(void, setEdgeTransitionDetectionController, (std::shared_ptr<EdgeTransitionDetectionController>),
                (override));
    MOCK_METHOD(std::shared_ptr<EdgeTransitionDetectionController>, getEdgeTransitionDetectionController, (),
                (override));
    // There is nothing to stop, so a missing call goes unnoticed unless the test expects it with
    // EXPECT_CALL.
    MOCK_METHOD(void, stop, (), (override));
    MOCK_METHOD(void, setServiceRecordsFromThinClient,
                (const ServiceRecord&, const std::vector<EdgeServiceRecordData>&), (override));
    MOCK_METHOD(void, clearServiceRecordsFromThinClient, (), (override));
    MOCK_METHOD(void, updateFailedEdgeSrvRecords, (), (override));
    // MockGlobalEdgeState has a method of the same name. Neither forwards to the other, so a test
    // sets its expectation on the object that the code really calls.
    MOCK_METHOD(void, stopIpInterfaceChangeMonitor, (), (override));
};

}  // namespace vyn::edge::test
