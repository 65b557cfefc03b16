#pragma once

#include <memory>
#include <string>

#include "vyn/cert/CertResult.h"
#include "vyn/cert/CertificateData.h"
#include "vyn/framework/Export.h"

namespace vyn::cert {

/// What a queued asynchronous verification runs on its pool thread: the handling that may wait for the user.
class VYN_EXPORT CertVerifierTask {
public:
    virtual CertResult executeTask(CertResult instantResult, const std::string& referenceIdentifier,
                                   std::shared_ptr<CertificateData> certificateData,
                                   const std::string& identifierToDisplay) = 0;

protected:
    ~CertVerifierTask() = default;
};

}  // namespace vyn::cert
