#include "vyn/http/Response.h"

#include "framework/util/Ascii.h"
#include "framework/util/ThreadSpares.h"

namespace vyn::http {
namespace {

/// Both lists of a response in one block: every request makes a response, and one allocation serves the two.
struct Lists {
    std::vector<std::string> locations;
    std::vector<std::pair<std::string, std::string>> headers;
};

}  // namespace

Response::Response() {
    // A synchronous request makes two responses, the host's and the one its transfer fills, and its end lets go of
    // the host's earlier lists on the same thread. The block serves again only once nothing refers to it, weak
    // references included.
    auto lists = std::allocate_shared<Lists>(ThreadSpareAllocator<Lists>());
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
