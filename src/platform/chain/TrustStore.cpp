/*
 * Fills OpenSSL certificate stores with trusted certificates, from a configured file, the system's
 * default paths or a given list, and hands them out as shared read-only TrustStore objects.
 */
#include "platform/chain/TrustStore.h"

#include "platform/logger/Log.h"
#include "vyn/platform/PlatformSettings.h"

namespace vyn::platform::chain {

namespace {
VYNLogger* const kLogger = VYNLogger_getLogger("vyn.platform.chain");

X509_STORE* loadSystemStore() {
    X509_STORE* store = X509_STORE_new();
    if (store == nullptr) {
        return nullptr;
    }
    const std::string trustFile = PlatformSettings::getTrustFile();
    // A configured file replaces the default paths; when it fails to load there is no fallback to
    // them.
    if (!trustFile.empty()) {
        if (X509_STORE_load_file(store, trustFile.c_str()) != 1) {
            VYN_LOG_ERROR(kLogger) << "The trust file could not be read; no certificate is trusted: " << trustFile;
        }
    } else if (X509_STORE_set_default_paths(store) != 1) {
        VYN_LOG_ERROR(kLogger) << "The system's trusted certificates could not be loaded";
    }
    return store;
}
}  // namespace

std::shared_ptr<const TrustStore> TrustStore::system() {
    // Loaded once, on the first call, and never deleted, so code still running at process exit can
    // keep using it.
    static auto* store = new std::shared_ptr<const TrustStore>(new TrustStore(loadSystemStore()));
    return *store;
}

std::shared_ptr<const TrustStore> TrustStore::fromCertificates(const std::vector<X509*>& anchors) {
    X509_STORE* store = X509_STORE_new();
    for (X509* anchor : anchors) {
        X509_STORE_add_cert(store, anchor);
    }
    return std::shared_ptr<const TrustStore>(new TrustStore(store));
}

}  // namespace vyn::platform::chain
