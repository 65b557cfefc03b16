#pragma once

// A certificate verifier that records which operation the TLS callback chose and answers as told.
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/x509.h>

#include "vyn/http/CertVerifier.h"

namespace vyn::http::test {

using Strings = std::vector<std::string>;

/// Which overload the callback chose, with its arguments after the store context. Unused arguments stay empty.
struct Call {
    int overload = 0;
    std::string sni;
    std::string mandatory;
    Strings references;
    std::string display;

    bool operator==(const Call& other) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Call& call) {
    os << "#" << call.overload << " sni=" << call.sni << " mandatory=" << call.mandatory << " refs=[";
    for (const auto& reference : call.references) {
        os << reference << ",";
    }
    return os << "] display=" << call.display;
}

/// Answers as told and records the calls. Like a real verifier, it runs OpenSSL's chain check first, which fails
/// here for want of trust anchors and leaves its error in the store context.
class RecordingVerifier : public CertVerifier {
public:
    explicit RecordingVerifier(bool answer) : answer_(answer) {}

    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    bool verifyCertificate(X509_STORE_CTX* c, const std::string& sni, const std::string& mandatory,
                           const Strings& references, const std::string& display) override {
        return record(c, {1, sni, mandatory, references, display});
    }
    bool verifyCertificate(X509_STORE_CTX* c, const std::string& sni, const std::string& mandatory,
                           const Strings& references) override {
        return record(c, {2, sni, mandatory, references, ""});
    }
    bool verifyCertificate(X509_STORE_CTX* c, const std::string& mandatory, const Strings& references,
                           const std::string& display) override {
        return record(c, {3, "", mandatory, references, display});
    }
    bool verifyCertificate(X509_STORE_CTX* c, const Strings& references, const std::string& display) override {
        return record(c, {4, "", "", references, display});
    }
    bool verifyCertificate(X509_STORE_CTX* c, const std::string& mandatory, const Strings& references) override {
        return record(c, {5, "", mandatory, references, ""});
    }
    bool verifyCertificate(X509_STORE_CTX* c, const Strings& references) override {
        return record(c, {6, "", "", references, ""});
    }
    bool verifyCertificate(X509_STORE_CTX*, const std::string&, const std::string&) override { return unexpected(); }
    bool verifyCertificate(X509_STORE_CTX*, const std::string&) override { return unexpected(); }
    bool verifyCertificate(X509*, const std::string&, const std::string&, const Strings&, const std::string&) override {
        return unexpected();
    }
    bool verifyCertificate(X509*, const std::string&, const std::string&, const Strings&) override {
        return unexpected();
    }
    bool verifyCertificate(X509*, const std::string&, const Strings&, const std::string&) override {
        return unexpected();
    }
    bool verifyCertificate(X509*, const Strings&, const std::string&) override { return unexpected(); }
    bool verifyCertificate(X509*, const std::string&, const Strings&) override { return unexpected(); }
    bool verifyCertificate(X509*, const Strings&) override { return unexpected(); }
    bool verifyCertificate(X509*, const std::string&, const std::string&) override { return unexpected(); }
    bool verifyCertificate(X509*, const std::string&) override { return unexpected(); }

private:
    bool record(X509_STORE_CTX* context, Call call) {
        if (X509_STORE_CTX_get0_cert(context) != nullptr) {
            X509_verify_cert(context);
        }
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
        return answer_;
    }
    bool unexpected() {
        ADD_FAILURE() << "the TLS callback uses only the first six store-context overloads";
        return false;
    }

    const bool answer_;
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

}  // namespace vyn::http::test
