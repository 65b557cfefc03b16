// The form API is what the transfer set-up builds multipart bodies with.
#define CURL_DISABLE_DEPRECATION 1

#include "http/model/RequestWrapper.h"

#include <sys/stat.h>

#include "http/utils/CurlHeaders.h"
#include "platform/logger/Log.h"
#include "vyn/framework/SecureWipe.h"
#include "vyn/http/CurlHttpUtils.h"

namespace vyn::http {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.httpclient");

std::string optionsUrl(const std::shared_ptr<Request>& request) {
    const auto options = request ? request->getOptions() : nullptr;
    if (!options) {
        VYN_LOG_ERROR(kLogger) << "Invalid request with empty request options!";
        return "";
    }
    return options->url;
}

}  // namespace

RequestWrapper::RequestWrapper(std::shared_ptr<Request> requestToWrap)
    : request(std::move(requestToWrap)), url(optionsUrl(request)) {}

RequestWrapper::RequestWrapper(std::shared_ptr<Request> requestToWrap, double progress,
                               HTTPFileOperation::Method operation, std::string path)
    : request(std::move(requestToWrap)),
      url(optionsUrl(request)),
      lastReportedProgress(progress),
      fileOperation(operation),
      filePath(std::move(path)) {}

RequestWrapper::~RequestWrapper() {
    vyn::wipeString(bodyText);
    closeFile(downloadStream);
    closeFile(uploadStream);
    freeForm();
}

bool RequestWrapper::openFile(const std::string& path, const std::string& mode, FILE*& stream) {
    if (stream != nullptr) {
        return true;
    }
    if (path.empty() || mode.empty()) {
        return false;
    }
    FILE* opened = std::fopen(path.c_str(), mode.c_str());
    if (opened == nullptr) {
        return false;
    }
    struct stat status {};
    if (fstat(fileno(opened), &status) != 0 || S_ISDIR(status.st_mode)) {
        std::fclose(opened);
        return false;
    }
    stream = opened;
    return true;
}

void RequestWrapper::closeFile(FILE*& stream) {
    if (stream == nullptr) {
        return;
    }
    VYN_LOG_DEBUG(kLogger) << "Closing the file " << log::pii(CurlHttpUtils::loggableFilePath(*this)) << "...";
    std::fclose(stream);
    stream = nullptr;
}

void RequestWrapper::freeForm() {
    curl_formfree(formFirst);
    formFirst = nullptr;
    formLast = nullptr;
}

}  // namespace vyn::http
