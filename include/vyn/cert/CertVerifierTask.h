#pragma once

#include <memory>
#include <string>

#include "vyn/cert/CertResult.h"
#include "vyn/cert/CertificateData.h"
#include "vyn/framework/Export.h"

namespace vyn::cert {

/// What a queued asynchronous verification runs on its pool thread: the handling that may wait for the user.
///
/// executeTask is called once per request, on a thread of the core utilities' shared pool, and may block there until
/// the user answers. It returns the final result, which the pool task hands to the request's listener; an exception
/// it throws is logged and turns the instant result into a FAILURE.
class VYN_EXPORT CertVerifierTask {
public:
    virtual CertResult executeTask(CertResult instantResult, const std::string& referenceIdentifier,
                                   std::shared_ptr<CertificateData> certificateData,
                                   const std::string& identifierToDisplay) = 0;

protected:
    ~CertVerifierTask() = default;
};

}  // namespace vyn::cert
