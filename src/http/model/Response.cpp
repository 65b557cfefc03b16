#include "vyn/http/Response.h"

#include "framework/util/Ascii.h"

namespace vyn::http {
namespace {

/// Both lists of a response in one block: every request makes a response, and one allocation serves the two.
struct Lists {
    std::vector<std::string> locations;
    std::vector<std::pair<std::string, std::string>> headers;
};

}  // namespace

Response::Response() {
    auto lists = std::make_shared<Lists>();
    auto* const headerList = &lists->headers;
    locations = std::shared_ptr<std::vector<std::string>>(lists, &lists->locations);
    headers = std::shared_ptr<std::vector<std::pair<std::string, std::string>>>(std::move(lists), headerList);
}

std::string Response::getHeader(const std::string& name) const {
    if (headers) {
        for (const auto& [headerName, value] : *headers) {
            if (ascii::iequals(headerName, name)) {
                return value;
            }
        }
    }
    return "";
}

}  // namespace vyn::http
