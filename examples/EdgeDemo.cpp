// A host of vynnetutils from start to finish. It reaches an internal service of its enterprise from outside, through
// the edge, and goes straight to it once the internal network is visible. It uses the library's public headers only.
//
//     vyn-demo --name-server 127.0.0.1:5353 --trust-file root.pem --config-dir /tmp/demo --domain corp.example
//              --user alice --url https://app.corp.example:8443/greeting
//
// The password is taken from the environment, VYN_DEMO_PASSWORD: on a command line every user of the machine could
// read it.
// Each step is printed as it happens; the program ends with status 0 only when every step happened.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "vyn/edge/Credentials.h"
#include "vyn/edge/CredentialsManager.h"
#include "vyn/edge/EdgeDetectionController.h"
#include "vyn/edge/GlobalEdgeState.h"
#include "vyn/http/BasicHttpClient.h"
#include "vyn/http/EdgePolicy.h"
#include "vyn/http/HttpClientResult.h"
#include "vyn/http/Request.h"
#include "vyn/http/Response.h"
#include "vyn/netutils/GlobalEdgeStateController.h"
#include "vyn/netutils/GlobalInit.h"
#include "vyn/netutils/NetUtilsFactory.h"
#include "vyn/netutils/NetworkEventReporter.h"
#include "vyn/platform/DnsSettings.h"
#include "vyn/platform/Logger.h"
#include "vyn/platform/PlatformSettings.h"

namespace {

using vyn::edge::GlobalEdgeState;
using vyn::netutils::GlobalEdgeStateController;

constexpr auto kPatience = std::chrono::seconds(60);

/// The user's edge credentials, as a host keeps them. The library asks for them when it logs in to the edge, and
/// says whether the edge took them.
class UserCredentials : public vyn::edge::CredentialsManager {
public:
    UserCredentials(std::string user, vyn::SecureString password)
        : user_(std::move(user)), password_(std::move(password)) {}

    std::shared_ptr<vyn::edge::Credentials> getCredentials() override {
        return std::make_shared<vyn::edge::Credentials>(user_, password_, vyn::SecureString());
    }
    void setVerifiedCredentials(std::shared_ptr<vyn::edge::Credentials> credentials) override {
        std::lock_guard lock(mutex_);
        if (!accepted_) {
            std::cout << "3. Logged in to the edge as " << credentials->userName << "." << std::endl;
        }
        accepted_ = true;
    }
    void setUnverifiedCredentials(std::shared_ptr<vyn::edge::Credentials>) override {
        std::cout << "   The edge refused the credentials of " << user_ << "." << std::endl;
    }
    bool isInitialized() override { return true; }

    bool accepted() {
        std::lock_guard lock(mutex_);
        return accepted_;
    }

private:
    const std::string user_;
    const vyn::SecureString password_;
    std::mutex mutex_;
    bool accepted_ = false;
};

/// Waits until `condition` holds, asking again every 50 ms, for at most `patience`.
bool eventually(const std::function<bool()>& condition, std::chrono::seconds patience = kPatience) {
    const auto end = std::chrono::steady_clock::now() + patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

bool fail(const std::string& what) {
    std::cout << "FAILED: " << what << std::endl;
    return false;
}

/// Fetches the service's URL and answers the edge it travelled through ("" when it went direct), or nothing.
std::optional<std::string> fetch(vyn::http::BasicHttpClient& client, const std::string& url) {
    vyn::http::Response response;
    const auto result = client.execute(std::make_shared<vyn::http::Request>(url), response);
    if (result != vyn::http::HttpClientResult::SUCCESS || response.code != 200) {
        std::cout << "   The request for " << url << " ended with " << result << ", HTTP " << response.code << "."
                  << std::endl;
        return std::nullopt;
    }
    std::cout << "   The service answered: \"" << response.body << "\"" << std::endl;
    const std::string via = response.getHeader("Via");
    return via.substr(via.find(' ') + 1);
}

bool run(const std::map<std::string, std::string>& settings) {
    const std::string domain = settings.at("domain");
    const std::string url = settings.at("url");

    vyn::netutils::GlobalInit();
    GlobalEdgeStateController::init(domain, domain, false, false);
    const std::shared_ptr<GlobalEdgeState> state = GlobalEdgeStateController::getGlobalEdgeState();
    const auto credentials = std::make_shared<UserCredentials>(settings.at("user"), settings.at("password"));
    state->setCredentialsManager(credentials);

    if (state->isInternalConnectivityAvailable()) {
        return fail("the internal network is visible before the laptop entered the office");
    }
    std::cout << "1. Outside the office: the internal network of " << domain << " is not visible." << std::endl;

    if (!eventually([&state] { return state->isEdgeConnectivityAvailable(); })) {
        return fail("no edge server was found through DNS");
    }
    std::cout << "2. Found the edge through DNS:";
    for (const auto& record : state->getEdgeDetectionController()->getEdgeServiceRecordData()) {
        std::cout << " " << record.host << ":" << record.port;
    }
    std::cout << "." << std::endl;

    vyn::netutils::NetUtilsFactory factory;
    const auto client = factory.createBasicHttpClient();
    client->addPolicy(vyn::http::EdgePolicy::USE_EDGE_IF_REQUIRED_POLICY);

    const auto outside = fetch(*client, url);
    if (!outside) {
        return fail("the request from outside did not reach the service");
    }
    if (!credentials->accepted()) {
        return fail("the request was answered without logging in to the edge");
    }
    if (outside->empty()) {
        return fail("the request from outside did not go through the edge");
    }
    std::cout << "4. The request for " << url << " travelled through the edge server " << *outside << "." << std::endl;

    // A real host hears of network changes from the operating system; here the user says when.
    std::cout << "   Now take the laptop into the office and press Enter." << std::endl;
    std::string line;
    std::getline(std::cin, line);
    factory.createNetworkEventReporter()->hintHostOsIpInterfaceChanged("demo.officeNetworkJoined");
    if (!eventually([&state] { return state->isInternalConnectivityAvailable(); })) {
        return fail("the internal network did not appear");
    }
    std::cout << "5. Inside the office: the internal network is visible." << std::endl;

    const auto inside = fetch(*client, url);
    if (!inside) {
        return fail("the request from inside did not reach the service");
    }
    if (!inside->empty()) {
        return fail("the request from inside still went through the edge server " + *inside);
    }
    std::cout << "6. A new request for the same URL went straight to the service." << std::endl;
    return true;
}

/// "--name value" pairs.
std::map<std::string, std::string> parseArguments(int argc, char** argv) {
    std::map<std::string, std::string> settings;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name.rfind("--", 0) == 0) {
            settings[name.substr(2)] = argv[i + 1];
        }
    }
    return settings;
}

}  // namespace

int main(int argc, char** argv) {
    auto settings = parseArguments(argc, argv);
    // Read before the library starts any thread.
    const char* password = std::getenv("VYN_DEMO_PASSWORD");  // NOLINT(concurrency-mt-unsafe)
    if (password != nullptr) {
        settings["password"] = password;
    }
    for (const char* needed : {"name-server", "trust-file", "config-dir", "domain", "user", "password", "url"}) {
        if (settings.count(needed) == 0) {
            std::cerr << "usage: VYN_DEMO_PASSWORD=PASSWORD vyn-demo --name-server ADDRESS:PORT --trust-file PEM "
                         "--config-dir DIR --domain DOMAIN --user USER --url URL"
                      << std::endl;
            return 2;
        }
    }
    // Where the library asks DNS, whom it trusts, where it keeps its files and what it logs: what a host decides at
    // start-up.
    const std::string nameServer = settings.at("name-server");
    const auto colon = nameServer.rfind(':');
    vyn::dns::setDnsSettings(
        {{nameServer.substr(0, colon)},
         static_cast<unsigned short>(colon == std::string::npos ? 0 : std::stoi(nameServer.substr(colon + 1)))});
    vyn::platform::PlatformSettings::setTrustFile(settings.at("trust-file"));
    VYN::vynlogger::LogController::GetInstance().setLevel(VYN_LOG_LEVEL_ERROR);
    vyn::platform::PlatformSettings::setConfigDirectory(settings.at("config-dir"));

    const bool done = run(settings);
    GlobalEdgeStateController::reset();
    vyn::netutils::GlobalCleanup();
    std::cout << (done ? "Every step happened." : "Not every step happened.") << std::endl;
    return done ? 0 : 1;
}
