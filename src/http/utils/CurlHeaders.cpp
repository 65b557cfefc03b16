#include "http/utils/CurlHeaders.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "framework/util/Ascii.h"
#include "platform/logger/Log.h"
#include "vyn/framework/SecureWipe.h"
#include "vyn/http/CurlHttpUtils.h"

namespace vyn::http {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.httpclient");

/// Sized once, so that no reallocation leaves a copy of a secret value behind unwiped.
std::string headerLine(const std::string& name, const std::string& value) {
    std::string line;
    line.reserve(name.size() + 2 + value.size());
    line += name;
    line += ": ";
    line += value;
    return line;
}

/// The length of "name:" when `line` is a line named `name` that carries a value; 0 otherwise.
std::size_t valueOffset(const char* line, std::string_view name) {
    const std::size_t length = std::strlen(line);
    const std::size_t offset = name.size() + 1;
    if (length <= offset || line[name.size()] != ':' || !ascii::iequals(std::string_view(line, name.size()), name)) {
        return 0;
    }
    return offset;
}

}  // namespace

bool isSafeHeaderText(const std::string& text) {
    // One pass over the text: a search for any of a set looks the set up again for every character.
    return std::none_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

CurlHeaders::CurlHeaders(const std::shared_ptr<HeaderList>& headers) {
    if (!headers || headers->empty()) {
        return;
    }
    VYN_LOG_INFO(kLogger) << "Number of Request Headers : " << headers->size();
    std::size_t index = 0;
    for (const auto& [name, value] : *headers) {
        if (!isSafeHeaderText(name) || !isSafeHeaderText(value)) {
            VYN_LOG_ERROR(kLogger) << "Fail to append header to list, header index: " << index;
        } else if (std::string line = headerLine(name, value); !append(line)) {
            VYN_LOG_ERROR(kLogger) << "Fail to append header to list, header index: " << index;
        }
        ++index;
    }
}

CurlHeaders::~CurlHeaders() {
    for (auto& withheld : withheld_) {
        vyn::wipeString(withheld.value);
    }
    for (curl_slist* item = list_; item != nullptr; item = item->next) {
        vyn::secureZero(item->data, static_cast<std::uint32_t>(std::strlen(item->data)));
    }
    curl_slist_free_all(list_);
}

bool CurlHeaders::holdsExactly(const HeaderList& headers) const {
    if (!withheld_.empty()) {
        return false;
    }
    const curl_slist* item = list_;
    for (const auto& [name, value] : headers) {
        if (item == nullptr) {
            return false;
        }
        const std::string_view line(item->data);
        if (line.size() != name.size() + 2 + value.size() || !line.starts_with(name) ||
            line.substr(name.size(), 2) != ": " || !line.ends_with(value)) {
            return false;
        }
        item = item->next;
    }
    return item == nullptr;
}

bool CurlHeaders::carries(std::string_view name) const {
    for (const auto& withheld : withheld_) {
        if (ascii::iequals(std::string_view(withheld.item->data, withheld.offset - 1), name)) {
            return true;
        }
    }
    for (const curl_slist* item = list_; item != nullptr; item = item->next) {
        if (valueOffset(item->data, name) != 0) {
            return true;
        }
    }
    return false;
}

void CurlHeaders::withhold(std::string_view name) {
    for (curl_slist* item = list_; item != nullptr; item = item->next) {
        if (const std::size_t offset = valueOffset(item->data, name); offset != 0) {
            const std::size_t length = std::strlen(item->data) - offset;
            withheld_.push_back({item, offset, std::string(item->data + offset, length)});
            vyn::secureZero(item->data + offset, static_cast<std::uint32_t>(length));
        }
    }
}

void CurlHeaders::restore() {
    // Each value goes back into the bytes it was cut from, which the line still owns.
    for (auto& withheld : withheld_) {
        std::memcpy(withheld.item->data + withheld.offset, withheld.value.data(), withheld.value.size());
        vyn::wipeString(withheld.value);
    }
    withheld_.clear();
}

void CurlHeaders::appendHeaderForSNI(const std::string& headerName, const std::string& url, bool useSNI) {
    if (!useSNI || headerName.empty() || url.empty()) {
        return;
    }
    std::string value = CurlHttpUtils::urlHost(url);
    // An IPv6 literal keeps its brackets in a Host line, as in the URL.
    if (value.find(':') != std::string::npos) {
        value = "[" + value + "]";
    }
    if (const unsigned int port = CurlHttpUtils::urlPort(url); port != 0) {
        value += ":" + std::to_string(port);
    }
    std::string line = headerLine(headerName, value);
    if (!isSafeHeaderText(headerName) || !append(line)) {
        VYN_LOG_ERROR(kLogger) << "Fail to append header to list, header info: " << log::pii(headerName);
    }
    vyn::wipeString(line);
}

bool CurlHeaders::append(std::string& line) {
    // On failure libcurl leaves the list as it was, so the lines appended before stay usable.
    curl_slist* extended = curl_slist_append(list_, line.c_str());
    vyn::wipeString(line);
    if (extended == nullptr) {
        return false;
    }
    list_ = extended;
    return true;
}

}  // namespace vyn::http
