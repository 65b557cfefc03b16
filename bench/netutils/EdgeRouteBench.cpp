// A request rewritten for the edge beside the same request sent straight to the internal service, both on kept
// connections of factory clients, in the loopback enterprise seen from outside.
#include <chrono>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "Compare.h"
#include "http/NginxBench.h"
#include "netutils/BenchHost.h"
#include "support/WaitUntil.h"
#include "vyn/edge/Credentials.h"
#include "vyn/edge/CredentialsManager.h"
#include "vyn/edge/GlobalEdgeState.h"
#include "vyn/http/BasicHttpClient.h"
#include "vyn/http/EdgePolicy.h"
#include "vyn/http/Request.h"
#include "vyn/http/Response.h"
#include "vyn/netutils/GlobalEdgeStateController.h"
#include "vyn/netutils/NetUtilsFactory.h"

namespace {

using vyn::bench::Bound;
using vyn::http::HttpClientResult;
using vyn::test::LoopbackEnterprise;

/// The account of the enterprise, under the user's mail address as a host signs its users in, kept as a host keeps
/// it: the library asks for the credentials several times a request.
class BenchCredentials : public vyn::edge::CredentialsManager {
public:
    std::shared_ptr<vyn::edge::Credentials> getCredentials() override { return credentials_; }
    void setVerifiedCredentials(std::shared_ptr<vyn::edge::Credentials>) override {}
    void setUnverifiedCredentials(std::shared_ptr<vyn::edge::Credentials>) override {}
    bool isInitialized() override { return true; }

private:
    const std::shared_ptr<vyn::edge::Credentials> credentials_ = std::make_shared<vyn::edge::Credentials>(
        std::string(LoopbackEnterprise::kUser) + "@" + LoopbackEnterprise::kDomain,
        std::string(LoopbackEnterprise::kPassword), std::string());
};

constexpr const char* kBody = "hello from inside";

bool greet(vyn::http::BasicHttpClient& client, const std::string& url, bool throughEdge) {
    vyn::http::Response response;
    if (client.execute(std::make_shared<vyn::http::Request>(url), response) != HttpClientResult::SUCCESS ||
        response.code != 200 || response.body != kBody) {
        return false;
    }
    // The edge server names itself in "Via"; a straight answer has none.
    return response.getHeader("Via").empty() != throughEdge;
}

void BM_EdgeRewrittenGetOnKeptConnection(benchmark::State& state) {
    const auto nginx = vyn::bench::nginxOrSkip(state);
    if (!nginx) {
        return;
    }
    auto& host = vyn::bench::BenchHost::get(nginx->caFile);
    host.enterprise.service().answer("GET", "/greeting", {.body = kBody});
    using vyn::netutils::GlobalEdgeStateController;
    GlobalEdgeStateController::init(LoopbackEnterprise::kDomain, LoopbackEnterprise::kDomain, false, false);
    const auto edgeState = GlobalEdgeStateController::getGlobalEdgeState();
    edgeState->setCredentialsManager(std::make_shared<BenchCredentials>());
    if (!vyn::test::waitUntil([&] { return edgeState->isEdgeConnectivityAvailable(); }, std::chrono::seconds(30))) {
        state.SkipWithError("the edge was not found");
        return;
    }

    vyn::netutils::NetUtilsFactory factory;
    const auto throughEdge = factory.createBasicHttpClient();
    throughEdge->addPolicy(vyn::http::EdgePolicy::USE_EDGE_IF_REQUIRED_POLICY);
    const auto direct = factory.createBasicHttpClient();
    direct->addPolicy(vyn::http::EdgePolicy::NEVER_USE_EDGE_POLICY);
    const std::string url = host.enterprise.serviceUrl("/greeting");
    // The first request through the edge logs in; compare() makes a few of each before it measures.
    vyn::bench::compare(
        state, [&] { return greet(*throughEdge, url, true); }, [&] { return greet(*direct, url, false); },
        {.what = "HTTPS GET rewritten for the edge, kept connections",
         .unit = "us",
         .comparison = "ours / the same GET direct",
         .limit = 1.6,
         .instructionLimit = 1.6},
        100);
}
BENCHMARK(BM_EdgeRewrittenGetOnKeptConnection)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
