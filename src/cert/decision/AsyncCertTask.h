#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vyn/cert/CertResult.h"
#include "vyn/cert/CertVerifierTask.h"
#include "vyn/cert/CertificateData.h"
#include "vyn/cert/CertificateVerificationListener.h"
#include "vyn/framework/Task.h"

namespace vyn::cert {

/// One asynchronous verification waiting for the user, shared by its handler and its task.
struct CertificateTaskData {
    explicit CertificateTaskData(std::shared_ptr<CertificateData> data) : certificateData(std::move(data)) {}

    std::shared_ptr<CertificateData> certificateData;
    std::string referenceIdentifier;
    std::string identifierToDisplay;
    std::uint32_t requestId = 0;
    std::shared_ptr<CertificateVerificationListener> listener;
    CertResult instantResult;
};

/// Runs the handling that may wait for the user on a pool thread, and hands the final result to the request's
/// listener under the request's id, once. Holds the handler, the certificate data and the listener until it has run.
class CertificateAsyncTask : public Task {
public:
    CertificateAsyncTask(std::shared_ptr<CertificateTaskData> taskData, std::shared_ptr<CertVerifierTask> taskOwner);
    void execute() override;

    /// The next id of the process-wide request counter: 1 first, then one more each time; 0 is never handed out,
    /// since it means "no request".
    static unsigned generateRequestId();

private:
    CertResult finalResult();

    std::shared_ptr<CertificateTaskData> taskData_;
    std::shared_ptr<CertVerifierTask> taskOwner_;
};

namespace testing {
/// Sets the value that the request counter hands out next.
void setNextRequestId(std::uint32_t next);
}  // namespace testing

}  // namespace vyn::cert
