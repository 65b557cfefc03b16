#pragma once

#include <cstdint>
#include <memory>

#include "vyn/framework/Export.h"

namespace vyn {
class ThreadPool;
}
namespace vyn::cert {
class CertVerifier;
}
namespace vyn::edge {
class EdgeConfigRequest;
}
namespace vyn::http {
class BasicHttpClient;
class MultiHttpClient;
}  // namespace vyn::http

namespace vyn::netutils {

class NetworkEventReporter;

/// Builds what a host uses: HTTP clients, edge configuration requests and network event reporters. Every client it
/// makes verifies certificates through the certificate verifiers, rewrites requests for the edge through the
/// process-wide edge utilities, and reports its outcomes to a network event reporter.
///
/// Keeps no state: each call builds new objects and hands back the only reference to them (the process-wide edge
/// utilities, event observer and installed certificate verifier aside). Safe on any thread; nothing here blocks,
/// and a new pool starts no thread before it has work.
class VYN_EXPORT NetUtilsFactory {
public:
    /// Logs the version banner, once per process.
    NetUtilsFactory();

    /// A client with a new certificate verifier and a new "AsyncHttpReq" pool of its own, which starts no thread
    /// before the client's first asynchronous request.
    std::shared_ptr<http::BasicHttpClient> createBasicHttpClient();
    /// The same, with `certVerifier`.
    std::shared_ptr<http::BasicHttpClient> createBasicHttpClient(std::shared_ptr<cert::CertVerifier> certVerifier);
    /// A new certificate verifier; asynchronous requests run on `threadPool`, which several clients may share.
    std::shared_ptr<http::BasicHttpClient> createBasicHttpClient(std::shared_ptr<ThreadPool> threadPool);

    /// A multiplexed client with a new certificate verifier; its enqueue pool grows to `threadCount` threads.
    std::shared_ptr<http::MultiHttpClient> createMultiHttpClient(std::uint32_t threadCount);
    /// The same, with `certVerifier`.
    std::shared_ptr<http::MultiHttpClient> createMultiHttpClient(std::shared_ptr<cert::CertVerifier> certVerifier,
                                                                 std::uint32_t threadCount);

    /// An edge configuration request with a transport of its own, which sends each fetch on a basic client of its
    /// own that never routes it through the edge.
    std::shared_ptr<edge::EdgeConfigRequest> createEdgeConfigRequest();

    /// A reporter on the process-wide observer, where the host's callbacks are registered.
    std::shared_ptr<NetworkEventReporter> createNetworkEventReporter();

private:
    std::shared_ptr<http::BasicHttpClient> createBasicHttpClient(std::shared_ptr<cert::CertVerifier> certVerifier,
                                                                 std::shared_ptr<ThreadPool> threadPool);
    static std::shared_ptr<ThreadPool> newAsyncHttpPool();

    /// Bounds of each new "AsyncHttpReq" pool, read whenever one is made.
    static std::uint32_t MIN_DEFAULT_THREADPOOL_SIZE;
    static std::uint32_t MAX_DEFAULT_THREADPOOL_SIZE;
};

}  // namespace vyn::netutils
