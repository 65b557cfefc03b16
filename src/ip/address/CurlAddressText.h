#pragma once

#include <curl/curl.h>

namespace vyn::ip {

/// Logs the warning of a refused address item.
void reportUnreadableCurlAddress(CURLcode code);

/// The address text that libcurl reports for `item` (CURLINFO_LOCAL_IP or CURLINFO_PRIMARY_IP) of the handle's last
/// connection, as IpUtils::getIpAddressesFromCurl reads it, but without a copy: "" for a null handle, and "" with a
/// warning when libcurl refuses the item. The text is libcurl's, valid until the handle's next transfer. Inline, as
/// every request reads both of its addresses.
inline const char* getIpAddressStringFromCurl(void* handle, CURLINFO item) {
    if (handle == nullptr) {
        return "";
    }
    const char* text = nullptr;
    if (const CURLcode code = curl_easy_getinfo(static_cast<CURL*>(handle), item, &text); code != CURLE_OK) {
        reportUnreadableCurlAddress(code);
        return "";
    }
    return text == nullptr ? "" : text;
}

}  // namespace vyn::ip
