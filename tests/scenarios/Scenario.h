#pragma once

#include <gtest/gtest.h>

#include "support/LoopbackEnterprise.h"
#include "support/TempDir.h"
#include "vyn/platform/DnsSettings.h"
#include "vyn/platform/PlatformSettings.h"

namespace vyn::scenario {

/// A host process inside the loopback enterprise: the library asks the enterprise's name server, trusts its root
/// and keeps its files in a directory of the test's own. Settings are process-wide; each scenario runs in a
/// process of its own.
class Scenario : public ::testing::Test {
protected:
    explicit Scenario(bool inside = false) : enterprise(inside) {
        dns::setDnsSettings({{enterprise.nameServerAddress()}, enterprise.nameServerPort()});
        platform::PlatformSettings::setTrustFile(enterprise.trustFile());
        platform::PlatformSettings::setConfigDirectory(configDirectory.path().string());
    }

    test::LoopbackEnterprise enterprise;
    test::TempDir configDirectory{"vyn-scenario"};
};

}  // namespace vyn::scenario
