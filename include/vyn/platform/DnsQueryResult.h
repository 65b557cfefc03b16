#pragma once

#include <ostream>

#include "vyn/framework/Export.h"

namespace vyn::dns {

/// The outcome of one DNS query. The values are stable: callers store and compare them as numbers.
struct DnsQueryResult {
    enum Result : int {
        SUCCESS = 0,
        /// The name exists but has no record of the type asked for; a successful answer without records too.
        NO_RECORDS = 1,
        /// The server failed, or its answer could not be read.
        SERVER_FAILURE = 2,
        /// The server refused the query, or its port is closed. (Not "REFUSED", which the system's resolver
        /// headers define as a macro.)
        QUERY_REFUSED = 3,
        /// No server answered in time.
        TIMEOUT = 4,
        NO_SUCH_DOMAIN = 5,
        /// The name cannot be put into a query.
        INVALID_NAME = 6,
        /// No name server can be reached from this machine.
        NO_NETWORK = 7,
        FAILURE = 8,
    };
};

/// Writes the result's name, such as "TIMEOUT".
VYN_EXPORT std::ostream& operator<<(std::ostream& out, DnsQueryResult::Result result);

}  // namespace vyn::dns
