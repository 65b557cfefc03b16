#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/WaitUntil.h"
#include "vyn/framework/Thread.h"
#include "vyn/http/HttpClientListener.h"
#include "vyn/http/HttpClientResult.h"
#include "vyn/http/Response.h"

namespace vyn::http::test {

/// Records every outcome of every request, so that a second one for the same id shows.
class RecordingListener : public HttpClientListener {
public:
    struct Outcome {
        std::optional<HttpClientResult::Result> failure;
        long code = 0;
        std::string body;
        std::string url;
        std::string threadName;
        /// The names of the cookies that the response carries.
        std::vector<std::string> cookies;
    };

    void onFailure(unsigned int requestId, HttpClientResult::Result result) override {
        record(requestId, Outcome{result, 0, {}, {}, vyn::currentThreadName(), {}});
    }
    void onResponse(unsigned int requestId, Response& response) override {
        Outcome outcome{std::nullopt, response.code, response.body, response.url, vyn::currentThreadName(), {}};
        for (const auto& cookie : response.cookies) {
            outcome.cookies.push_back(cookie.getName());
        }
        record(requestId, std::move(outcome));
    }
    void onProgress(unsigned int requestId, ProgressData) override {
        if (progress) {
            progress(requestId);
        }
    }

    /// Waits for the request's first outcome.
    std::optional<Outcome> outcome(unsigned int requestId) {
        if (!vyn::test::waitUntil([&] { return count(requestId) != 0; })) {
            return std::nullopt;
        }
        std::lock_guard lock(mutex_);
        return outcomes_[requestId].front();
    }
    std::size_t count(unsigned int requestId) {
        std::lock_guard lock(mutex_);
        const auto found = outcomes_.find(requestId);
        return found == outcomes_.end() ? 0 : found->second.size();
    }
    std::size_t total() {
        std::lock_guard lock(mutex_);
        std::size_t all = 0;
        for (const auto& [id, list] : outcomes_) {
            all += list.size();
        }
        return all;
    }
    std::map<unsigned int, std::vector<Outcome>> all() {
        std::lock_guard lock(mutex_);
        return outcomes_;
    }

    std::function<void(unsigned int)> progress;
    std::function<void()> afterOutcome;

private:
    void record(unsigned int requestId, Outcome outcome) {
        {
            std::lock_guard lock(mutex_);
            outcomes_[requestId].push_back(std::move(outcome));
        }
        if (afterOutcome) {
            afterOutcome();
        }
    }

    std::mutex mutex_;
    std::map<unsigned int, std::vector<Outcome>> outcomes_;
};

}  // namespace vyn::http::test
