#include "vyn/http/Response.h"

#include "framework/util/Ascii.h"

namespace vyn::http {

Response::Response()
    : locations(std::make_shared<std::vector<std::string>>()),
      headers(std::make_shared<std::vector<std::pair<std::string, std::string>>>()) {}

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
