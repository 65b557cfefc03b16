// A host that starts the edge machinery, leaves requests in flight and returns from main, with or without putting
// the edge on hold ("reset") and cleaning up ("cleanup"). It must exit at once, with status 0.

#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "support/ScriptedHttpServer.h"
#include "support/SilentNameServer.h"
#include "support/WaitUntil.h"
#include "vyn/http/BasicHttpClient.h"
#include "vyn/http/HttpClientListener.h"
#include "vyn/http/Request.h"
#include "vyn/http/Response.h"
#include "vyn/netutils/GlobalEdgeStateController.h"
#include "vyn/netutils/GlobalInit.h"
#include "vyn/netutils/NetUtilsFactory.h"
#include "vyn/platform/DnsSettings.h"

namespace {

class IgnoringListener : public vyn::http::HttpClientListener {
public:
    void onFailure(unsigned int, vyn::http::HttpClientResult::Result) override {}
    void onResponse(unsigned int, vyn::http::Response&) override {}
    void onProgress(unsigned int, vyn::http::ProgressData) override {}
};

bool asked(int argc, char** argv, const char* step) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], step) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // Never destroyed, so that the requests and the name-server queries are still in flight when main returns.
    static auto* const nameServer = new vyn::test::SilentNameServer;
    static auto* const server = new vyn::test::ScriptedHttpServer;
    server->answer("*", "/stalled", {.stall = true});
    if (!vyn::dns::setDnsSettings({{nameServer->address()}, nameServer->port()})) {
        return 2;
    }

    if (vyn::netutils::GlobalInit() != 0) {
        return 3;
    }
    vyn::netutils::GlobalEdgeStateController::init("corp.test", "edge.test", true, false);
    if (!vyn::netutils::GlobalEdgeStateController::isInitialized()) {
        return 4;
    }

    auto client = vyn::netutils::NetUtilsFactory().createBasicHttpClient();
    auto listener = std::make_shared<IgnoringListener>();
    for (int i = 0; i < 3; ++i) {
        auto request = std::make_shared<vyn::http::Request>(server->url("/stalled"));
        request->setListener(listener);
        unsigned int id = 0;
        if (client->executeAsync(request, id) != vyn::http::HttpClientError::SUCCESS) {
            return 5;
        }
    }
    std::thread([client, url = server->url("/stalled")] {
        vyn::http::Response response;
        client->execute(std::make_shared<vyn::http::Request>(url), response);
    }).detach();
    if (!vyn::test::waitUntil([&] { return server->requestCount() >= 1; })) {
        return 6;
    }

    if (asked(argc, argv, "reset")) {
        vyn::netutils::GlobalEdgeStateController::reset();
    }
    if (asked(argc, argv, "cleanup")) {
        vyn::netutils::GlobalCleanup();
    }
    return 0;
}
