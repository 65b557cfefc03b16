#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "http/transfer/EasyCURLConnection.h"
#include "vyn/framework/Mutex.h"

namespace vyn::http {

/// The easy handles of one multiplexed client that have ended their transfers, kept for its next requests: making a
/// handle and cleaning it up costs a small request on a kept connection about a tenth of its instructions.
///
/// A handle lent by take() comes back when its last holder lets go, provided it was given back
/// (HttpRequestData::returnEasyCURLConnection) to libcurl's defaults or to the options its journal recorded, and not
/// marked with keepOut(). Coming back, its cookie engine is emptied
/// and its error text wiped, so that the next request finds what a new handle has: its connections and DNS cache are
/// the multi handle's anyway. A handle that comes back once the pool is gone, or beyond the pool's limit, is cleaned
/// up. Safe on any thread.
class EasyHandlePool : public std::enable_shared_from_this<EasyHandlePool> {
public:
    /// A kept handle, or a new one when none is kept.
    std::shared_ptr<EasyCURLConnection> take();
    /// The handle goes when its last holder lets go, rather than back into the pool: libcurl keeps a copy of the
    /// credentials of a transfer in the handle until its next transfer, and no secret waits in an idle handle.
    static void keepOut(const std::shared_ptr<EasyCURLConnection>& connection);
    /// Keeps at most `limit` idle handles from now on.
    void keepAtMost(std::size_t limit);
    std::size_t idleCount();

private:
    struct GiveBack {
        void operator()(EasyCURLConnection* connection) const;

        std::weak_ptr<EasyHandlePool> pool;
        bool keptOut = false;
    };

    void keep(std::unique_ptr<EasyCURLConnection> connection);

    vyn::Mutex mutex_;
    std::vector<std::unique_ptr<EasyCURLConnection>> idle_ VYN_GUARDED_BY(mutex_);
    std::size_t limit_ VYN_GUARDED_BY(mutex_) = 0;
};

}  // namespace vyn::http
