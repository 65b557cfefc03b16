#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vyn/cert/CertificateData.h"
#include "vyn/cert/CertificateValidityCache.h"
#include "vyn/cert/InvalidCertListener.h"
#include "vyn/cert/InvalidCertNotificationManager.h"
#include "vyn/common/DefaultPoliciesStore.h"

namespace vyn::cert::test {

/// A certificate as the decision code sees it, without any X.509 behind it.
class FakeCertificateData : public CertificateData {
public:
    explicit FakeCertificateData(std::string fingerprint, std::string commonName = "server.alpha.test",
                                 std::vector<std::string> chain = {"LEAF PEM", "ISSUER PEM"})
        : fingerprint_(std::move(fingerprint)), commonName_(std::move(commonName)), chain_(std::move(chain)) {}
    std::string getFingerprint() override { return fingerprint_; }
    std::vector<std::string> getCertificateChain() override { return chain_; }
    std::string getCommonName() override { return commonName_; }

private:
    std::string fingerprint_;
    std::string commonName_;
    std::vector<std::string> chain_;
};

/// The host's prompt interface, answering each prompt through `onPrompt` (or leaving it open) and recording every
/// call.
class RecordingInvalidCertListener : public InvalidCertListener {
public:
    // Runs on the thread that asked for the prompt and is read without the mutex, so set it while
    // no prompt can be starting. An exception thrown here passes on to the broker.
    std::function<void(const InvalidCertPromptRequest&)> onPrompt;

    void promptUserForAction(const InvalidCertPromptRequest& request) override {
        {
            // The lock ends before the callback runs, so the callback may block or call prompts()
            // without deadlocking on this non-recursive mutex. Recording first means that a test
            // which sees the count rise can already inspect the request.
            std::lock_guard lock(mutex_);
            prompts_.push_back(request);
        }
        if (onPrompt) {
            onPrompt(request);
        }
    }
    void reportRejectedCert(std::string fingerprint, std::string commonName, std::string identifierToDisplay,
                            std::set<CertStatus::Status> statuses, std::string leafCertificate,
                            std::vector<std::string> certificateChain) override {
        std::lock_guard lock(mutex_);
        // A report carries no reference identifier and nothing about the user's choice, so those
        // fields keep the values the struct starts with.
        InvalidCertPromptRequest report;
        report.fingerprint = std::move(fingerprint);
        report.commonName = std::move(commonName);
        report.identifierToDisplay = std::move(identifierToDisplay);
        report.statuses = std::move(statuses);
        report.leafCertificate = std::move(leafCertificate);
        report.certificateChain = std::move(certificateChain);
        reports_.push_back(std::move(report));
    }

    // Returns a copy taken under the lock, so a prompt arriving on another thread cannot
    // invalidate what the caller is reading.
    std::vector<InvalidCertPromptRequest> prompts() const {
        std::lock_guard lock(mutex_);
        return prompts_;
    }
    /// Reports in the record's shape: fingerprint, common name, display, statuses, leaf and chain.
    std::vector<InvalidCertPromptRequest> reports() const {
        std::lock_guard lock(mutex_);
        return reports_;
    }
    size_t promptCount() const { return prompts().size(); }

private:
    mutable std::mutex mutex_;
    std::vector<InvalidCertPromptRequest> prompts_;
    std::vector<InvalidCertPromptRequest> reports_;
};

/// Fresh caches, a fresh broker and no default policies for each test.
class DecisionTest : public ::testing::Test {
protected:
    // Resetting on both sides protects a test from state left by earlier ones, and later tests
    // from its own.
    DecisionTest() { reset(); }
    ~DecisionTest() override { reset(); }

    static void reset() {
        // Afterwards getInstance() yields another broker without a listener, so a test has to
        // register its listener after the reset.
        InvalidCertNotificationManager::getInstance()->clearForTesting();
        CertificateValidityCache::clear();
        common::DefaultPoliciesStore::reset();
    }

    // A further call replaces the listener that prompts go to. The earlier one keeps its records
    // for whoever still holds the pointer.
    std::shared_ptr<RecordingInvalidCertListener> registerListener() {
        auto listener = std::make_shared<RecordingInvalidCertListener>();
        InvalidCertNotificationManager::getInstance()->registerInvalidCertListener(listener);
        return listener;
    }
};

// One fixed cache key for all tests. They clear the caches between cases instead of varying it.
inline constexpr const char* kFingerprint = "0a ff 01 ";

}  // namespace vyn::cert::test
