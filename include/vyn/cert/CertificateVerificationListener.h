#pragma once

#include "vyn/cert/CertResult.h"
#include "vyn/framework/Export.h"

namespace vyn::cert {

/// The host's sink for the final result of an asynchronous verification that had to wait for the user.
///
/// Called once per request id, on a thread of the core utility library's shared pool, possibly before the
/// verification call that handed out the id has returned: a result may arrive for an id not yet seen.
class VYN_EXPORT CertificateVerificationListener {
public:
    virtual ~CertificateVerificationListener() = default;
    virtual void onCertificateVerificationResult(unsigned requestId, CertResult result) = 0;
};

}  // namespace vyn::cert
