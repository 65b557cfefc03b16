#include "cert/decision/AsyncCertTask.h"

#include <exception>

#include "framework/util/NameTable.h"
#include "platform/logger/Log.h"
#include "vyn/framework/Mutex.h"

namespace vyn::cert {

namespace {
VYNLogger* const kLogger = VYNLogger_getLogger("vyn.cert");

struct RequestCounter {
    Mutex requestIdMutex_;
    std::uint32_t nextRequestId_ VYN_GUARDED_BY(requestIdMutex_) = 1;
};
RequestCounter& requestCounter() {
    static auto* const counter = new RequestCounter;
    return *counter;
}
}  // namespace

CertificateAsyncTask::CertificateAsyncTask(std::shared_ptr<CertificateTaskData> taskData,
                                           std::shared_ptr<CertVerifierTask> taskOwner)
    : taskData_(std::move(taskData)), taskOwner_(std::move(taskOwner)) {}

void CertificateAsyncTask::execute() {
    if (!taskOwner_ || !taskData_) {
        VYN_LOG_WARNING(kLogger)
            << "The task owner of the asynchronous certificate validation task is NULL, unable to continue.";
        return;
    }
    VYN_LOG_DEBUG(kLogger) << "About to execute the task for: " << taskData_->requestId;
    const CertResult result = finalResult();
    VYN_LOG_DEBUG(kLogger) << "Notifying listener [" << taskData_->requestId
                           << "] of the certificate verification result: " << result.result;
    if (taskData_->listener) {
        taskData_->listener->onCertificateVerificationResult(taskData_->requestId, result);
    }
}

// The request is answered whatever happens on the way: an exception from the host's prompt listener rejects the
// certificate instead of ending the pool thread and leaving the caller without an answer.
CertResult CertificateAsyncTask::finalResult() {
    try {
        return taskOwner_->executeTask(taskData_->instantResult, taskData_->referenceIdentifier,
                                       taskData_->certificateData, taskData_->identifierToDisplay);
    } catch (const std::exception& error) {
        VYN_LOG_ERROR(kLogger) << "Certificate verification request [" << taskData_->requestId
                               << "] failed, rejecting the certificate: " << error.what();
    } catch (...) {
        VYN_LOG_ERROR(kLogger) << "Certificate verification request [" << taskData_->requestId
                               << "] failed, rejecting the certificate";
    }
    CertResult rejected = taskData_->instantResult;
    rejected.result = CertResult::FAILURE;
    return rejected;
}

unsigned CertificateAsyncTask::generateRequestId() {
    auto& counter = requestCounter();
    ScopedLock lock(counter.requestIdMutex_);
    if (counter.nextRequestId_ == 0) {
        counter.nextRequestId_ = 1;
    }
    return counter.nextRequestId_++;
}

void testing::setNextRequestId(std::uint32_t next) {
    auto& counter = requestCounter();
    ScopedLock lock(counter.requestIdMutex_);
    counter.nextRequestId_ = next;
}

}  // namespace vyn::cert
