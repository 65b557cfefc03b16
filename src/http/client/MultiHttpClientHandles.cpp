#include "http/client/MultiHttpClientHandles.h"

#include <cstdint>
#include <cstring>

#include "platform/curl/CurlOption.h"
#include "vyn/framework/SecureWipe.h"

namespace vyn::http {
namespace {

/// libcurl empties a jar by going through every bucket of its table, which costs a small request more than asking
/// whether the jar holds anything at all, as it mostly does not.
void emptyCookieJar(CURL* handle) {
    curl_slist* held = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_COOKIELIST, &held) == CURLE_OK && held == nullptr) {
        return;
    }
    // The lines carry the cookies' values.
    for (curl_slist* item = held; item != nullptr; item = item->next) {
        vyn::secureZero(item->data, static_cast<std::uint32_t>(std::strlen(item->data)));
    }
    curl_slist_free_all(held);
    platform::setCurlOption(handle, CURLOPT_COOKIELIST, "ALL");
}

}  // namespace

std::shared_ptr<EasyCURLConnection> EasyHandlePool::take() {
    std::unique_ptr<EasyCURLConnection> connection;
    {
        vyn::ScopedLock lock(mutex_);
        if (!idle_.empty()) {
            connection = std::move(idle_.back());
            idle_.pop_back();
        }
    }
    if (!connection) {
        connection = std::make_unique<EasyCURLConnection>();
    }
    return {connection.release(), GiveBack{weak_from_this()}};
}

void EasyHandlePool::keepOut(const std::shared_ptr<EasyCURLConnection>& connection) {
    if (auto* giveBack = std::get_deleter<GiveBack>(connection)) {
        giveBack->keptOut = true;
    }
}

void EasyHandlePool::keepAtMost(std::size_t limit) {
    std::vector<std::unique_ptr<EasyCURLConnection>> beyond;
    vyn::ScopedLock lock(mutex_);
    limit_ = limit;
    while (idle_.size() > limit_) {
        beyond.push_back(std::move(idle_.back()));
        idle_.pop_back();
    }
    lock.unlock();
    // `beyond` cleans its handles up without the lock.
}

std::size_t EasyHandlePool::idleCount() {
    vyn::ScopedLock lock(mutex_);
    return idle_.size();
}

void EasyHandlePool::keep(std::unique_ptr<EasyCURLConnection> connection) {
    // As a new handle has it: an empty cookie engine (every request starts the engine anew) and no error text.
    emptyCookieJar(connection->get());
    // libcurl writes into the buffer only to tell of a failure: one that is still all zeros is spared the wiping.
    static constexpr char kClean[CURL_ERROR_SIZE] = {};
    if (std::memcmp(connection->errorBuffer, kClean, sizeof kClean) != 0) {
        vyn::secureZero(connection->errorBuffer, sizeof connection->errorBuffer);
    }
    vyn::ScopedLock lock(mutex_);
    if (idle_.size() < limit_) {
        idle_.push_back(std::move(connection));
    }
    lock.unlock();
    // A handle beyond the limit is cleaned up here, without the lock.
}

void EasyHandlePool::GiveBack::operator()(EasyCURLConnection* connection) const {
    std::unique_ptr<EasyCURLConnection> owned(connection);
    const auto owner = pool.lock();
    if (owner && !keptOut && owned->get() != nullptr &&
        (owned->holdsDefaults || owned->journal.holdsRecordedOptions())) {
        owner->keep(std::move(owned));
    }
}

}  // namespace vyn::http
