#pragma once

#include <type_traits>

#include <curl/curl.h>

#include "platform/curl/CurlOptionJournal.h"

namespace vyn::platform {

/// Logs, as a warning, that libcurl refused `option` with `code`: the option's name and libcurl's reason.
void logRefusedCurlOption(CURLoption option, CURLcode code);

/// The option set on the handle itself, as setCurlOption does outside a configuration; kept out of line, as most
/// options go through the journal.
template <typename Value>
[[gnu::noinline]] CURLcode setCurlOptionDirectly(CURL* handle, CURLoption option, Value value) {
    const CURLcode code = curl_easy_setopt(handle, option, value);
    if (code != CURLE_OK) {
        logRefusedCurlOption(option, code);
    }
    return code;
}

/// Sets one option on a libcurl handle, the only way the library does: an option that this libcurl refuses (one its
/// version does not know, a value out of range, a feature its build left out) shows in the log. Returns libcurl's
/// code, for the callers that act on it.
///
/// libcurl reads the value as a long, a curl_off_t or a pointer, whatever the caller passed: any other type would
/// be read wrongly, and does not compile. While a transfer configures the handle on this thread, the option goes
/// through the handle's CurlOptionJournal.
template <typename Value>
[[gnu::always_inline]] inline CURLcode setCurlOption(CURL* handle, CURLoption option, Value value) {
    static_assert(std::is_pointer_v<Value> || std::is_null_pointer_v<Value> || std::is_same_v<Value, long> ||
                      std::is_same_v<Value, unsigned long> || std::is_same_v<Value, curl_off_t>,
                  "libcurl reads a long, a curl_off_t or a pointer");
    // A configuration sets some thirty options that mostly hold already: told inline, each costs a few compares.
    if (const auto journal = CurlOptionJournal::openOn(handle)) {
        return journal->set(option, value);
    }
    return setCurlOptionDirectly(handle, option, value);
}

}  // namespace vyn::platform
