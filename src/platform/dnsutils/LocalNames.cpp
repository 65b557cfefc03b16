#include "platform/dnsutils/LocalNames.h"

#include <fstream>

#include <arpa/inet.h>

#include "framework/util/Ascii.h"

namespace vyn::dns {

namespace {

bool isLoopbackName(std::string_view name) {
    constexpr std::string_view kLocalhost = "localhost";
    if (ascii::iequals(name, kLocalhost)) {
        return true;
    }
    return name.size() > kLocalhost.size() + 1 && name[name.size() - kLocalhost.size() - 1] == '.' &&
           ascii::iequals(name.substr(name.size() - kLocalhost.size()), kLocalhost);
}

/// The address in its standard text when `text` is one of `family`.
std::string canonicalAddress(const std::string& text, int family) {
    unsigned char bytes[16];
    char canonical[INET6_ADDRSTRLEN] = {};
    if (inet_pton(family, text.c_str(), bytes) != 1 ||
        inet_ntop(family, bytes, canonical, sizeof canonical) == nullptr) {
        return {};
    }
    return canonical;
}

std::vector<std::string> words(std::string_view line) {
    line = line.substr(0, line.find('#'));
    std::vector<std::string> result;
    while (true) {
        line = ascii::trim(line);
        if (line.empty()) {
            return result;
        }
        std::size_t end = 0;
        while (end < line.size() && !ascii::isSpace(line[end])) {
            ++end;
        }
        result.emplace_back(line.substr(0, end));
        line.remove_prefix(end);
    }
}

std::vector<std::string> hostsFileAddresses(std::string_view name, int family, const std::string& hostsFile) {
    std::vector<std::string> result;
    std::ifstream file(hostsFile);
    for (std::string line; std::getline(file, line);) {
        const auto fields = words(line);
        if (fields.size() < 2) {
            continue;
        }
        bool named = false;
        for (std::size_t i = 1; i < fields.size() && !named; ++i) {
            named = ascii::iequals(fields[i], name);
        }
        if (!named) {
            continue;
        }
        if (auto address = canonicalAddress(fields[0], family); !address.empty()) {
            result.push_back(std::move(address));
        }
    }
    return result;
}

}  // namespace

std::vector<std::string> localAddresses(std::string_view name, int family, const std::string& hostsFile) {
    if (name.ends_with('.')) {
        name.remove_suffix(1);
    }
    if (name.empty()) {
        return {};
    }
    if (isLoopbackName(name)) {
        return {family == AF_INET ? "127.0.0.1" : "::1"};
    }
    return hostsFileAddresses(name, family, hostsFile);
}

}  // namespace vyn::dns
