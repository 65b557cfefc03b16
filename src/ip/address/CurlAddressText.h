#pragma once

#include <curl/curl.h>

namespace vyn::ip {

/// The address text that libcurl reports for `item` (CURLINFO_LOCAL_IP or CURLINFO_PRIMARY_IP) of the handle's last
/// connection, as IpUtils::getIpAddressesFromCurl reads it, but without a copy: "" for a null handle, and "" with a
/// warning when libcurl refuses the item. The text is libcurl's, valid until the handle's next transfer.
const char* getIpAddressStringFromCurl(void* handle, CURLINFO item);

}  // namespace vyn::ip
