#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vyn::dns {

/// The addresses of `family` (AF_INET or AF_INET6) that `name` has without asking DNS, as address texts: the
/// loopback address for "localhost" and the names under it (RFC 6761), otherwise those of the hosts file at
/// `hostsFile`, in file order. Names match without regard to case or a trailing dot.
std::vector<std::string> localAddresses(std::string_view name, int family, const std::string& hostsFile);

}  // namespace vyn::dns
