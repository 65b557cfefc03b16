#include "vyn/netutils/NetUtilsFactory.h"

#include <utility>

#include "http/client/BasicHttpClientImpl.h"
#include "http/client/MultiHttpClientImpl.h"
#include "netutils/adapters/HttpCertAdapter.h"
#include "version/banner/Version.h"
#include "vyn/cert/CertVerifier.h"
#include "vyn/edge/EdgeConfigRequestImpl.h"
#include "vyn/edge/EdgeUtils.h"
#include "vyn/framework/ThreadPool.h"
#include "vyn/netutils/EdgeHttpAdapter.h"
#include "vyn/netutils/EdgeUtilsAdapter.h"
#include "vyn/netutils/HttpEventReporterAdapter.h"
#include "vyn/netutils/NetworkEventReporterImpl.h"
#include "vyn/netutils/NetworkEventReporterObserver.h"

namespace vyn::netutils {
namespace {

constexpr std::uint32_t kPoolIdleSeconds = 60;

/// What every client the factory builds is joined to.
struct ClientAdapters {
    std::shared_ptr<http::EdgeTransformer> edgeTransformer;
    std::shared_ptr<http::CertVerifier> certVerifier;
    std::shared_ptr<http::HttpNetworkEventReporter> reporter;
};

ClientAdapters makeAdapters(NetUtilsFactory& factory, std::shared_ptr<cert::CertVerifier> certVerifier) {
    return {std::make_shared<adapters::EdgeUtilsAdapter>(edge::EdgeUtils::getInstance()),
            std::make_shared<adapters::HttpCertAdapter>(std::move(certVerifier)),
            std::make_shared<adapters::HttpEventReporterAdapter>(factory.createNetworkEventReporter())};
}

}  // namespace

std::uint32_t NetUtilsFactory::MIN_DEFAULT_THREADPOOL_SIZE = 0;
std::uint32_t NetUtilsFactory::MAX_DEFAULT_THREADPOOL_SIZE = 10;

NetUtilsFactory::NetUtilsFactory() {
    version::Version::printVersionOnce();
}

std::shared_ptr<ThreadPool> NetUtilsFactory::newAsyncHttpPool() {
    return std::make_shared<ThreadPool>(MIN_DEFAULT_THREADPOOL_SIZE, MAX_DEFAULT_THREADPOOL_SIZE, "AsyncHttpReq",
                                        kPoolIdleSeconds);
}

std::shared_ptr<http::BasicHttpClient> NetUtilsFactory::createBasicHttpClient() {
    return createBasicHttpClient(cert::CertVerifierFactory::createCertVerifier(), newAsyncHttpPool());
}

std::shared_ptr<http::BasicHttpClient> NetUtilsFactory::createBasicHttpClient(
    std::shared_ptr<cert::CertVerifier> certVerifier) {
    return createBasicHttpClient(std::move(certVerifier), newAsyncHttpPool());
}

std::shared_ptr<http::BasicHttpClient> NetUtilsFactory::createBasicHttpClient(std::shared_ptr<ThreadPool> threadPool) {
    return createBasicHttpClient(cert::CertVerifierFactory::createCertVerifier(), std::move(threadPool));
}

std::shared_ptr<http::BasicHttpClient> NetUtilsFactory::createBasicHttpClient(
    std::shared_ptr<cert::CertVerifier> certVerifier, std::shared_ptr<ThreadPool> threadPool) {
    ClientAdapters joined = makeAdapters(*this, std::move(certVerifier));
    return http::BasicHttpClientImpl::buildBasicHttpClientImpl(std::move(joined.edgeTransformer),
                                                               std::move(joined.certVerifier), std::move(threadPool),
                                                               std::move(joined.reporter));
}

std::shared_ptr<http::MultiHttpClient> NetUtilsFactory::createMultiHttpClient(std::uint32_t threadCount) {
    return createMultiHttpClient(cert::CertVerifierFactory::createCertVerifier(), threadCount);
}

std::shared_ptr<http::MultiHttpClient> NetUtilsFactory::createMultiHttpClient(
    std::shared_ptr<cert::CertVerifier> certVerifier, std::uint32_t threadCount) {
    ClientAdapters joined = makeAdapters(*this, std::move(certVerifier));
    return http::MultiHttpClientImpl::buildMultiHttpClientImpl(
        std::move(joined.edgeTransformer), std::move(joined.certVerifier), std::move(joined.reporter), threadCount);
}

std::shared_ptr<edge::EdgeConfigRequest> NetUtilsFactory::createEdgeConfigRequest() {
    return std::make_shared<edge::EdgeConfigRequestImpl>(std::make_shared<adapters::EdgeHttpAdapter>());
}

std::shared_ptr<NetworkEventReporter> NetUtilsFactory::createNetworkEventReporter() {
    return std::make_shared<NetworkEventReporterImpl>(NetworkEventReporterObserver::getInstance());
}

}  // namespace vyn::netutils
