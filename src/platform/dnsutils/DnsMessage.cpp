#include "platform/dnsutils/DnsMessage.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <string>

#include <ares.h>
#include <ares_nameser.h>
#include <arpa/inet.h>

#include "framework/util/Ascii.h"

namespace vyn::dns {

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::size_t kHeaderSize = 12;

struct ResourceRecord {
    std::string owner;
    std::uint16_t type;
    std::uint32_t ttl;
    std::size_t rdataOffset;
    std::uint16_t rdataLength;
};

std::uint16_t read16(Bytes bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

std::uint32_t read32(Bytes bytes, std::size_t at) {
    return static_cast<std::uint32_t>(read16(bytes, at)) << 16 | read16(bytes, at + 2);
}

/// Expands the possibly compressed name at `at`, moving `at` past its encoded form.
std::optional<std::string> readName(Bytes message, std::size_t& at) {
    if (at >= message.size() || message.size() > INT_MAX) {
        return std::nullopt;
    }
    char* name = nullptr;
    long encodedLength = 0;
    if (ares_expand_name(message.data() + at, message.data(), static_cast<int>(message.size()), &name,
                         &encodedLength) != ARES_SUCCESS) {
        return std::nullopt;
    }
    std::string result(name);
    ares_free_string(name);
    at += static_cast<std::size_t>(encodedLength);
    return result;
}

std::string withoutTrailingDot(std::string name) {
    if (!name.empty() && name.back() == '.') {
        name.pop_back();
    }
    return name;
}

/// The question's name and the answer section, or nothing for a malformed message.
std::optional<std::pair<std::string, std::vector<ResourceRecord>>> readAnswerSection(Bytes message) {
    if (message.size() < kHeaderSize) {
        return std::nullopt;
    }
    const std::uint16_t questions = read16(message, 4);
    const std::uint16_t answers = read16(message, 6);
    std::size_t at = kHeaderSize;
    std::string question;
    for (std::uint16_t i = 0; i < questions; ++i) {
        auto name = readName(message, at);
        if (!name || at + 4 > message.size()) {
            return std::nullopt;
        }
        if (i == 0) {
            question = std::move(*name);
        }
        at += 4;
    }
    std::vector<ResourceRecord> records;
    for (std::uint16_t i = 0; i < answers; ++i) {
        auto owner = readName(message, at);
        if (!owner || at + 10 > message.size()) {
            return std::nullopt;
        }
        ResourceRecord record{std::move(*owner), read16(message, at), read32(message, at + 4), at + 10,
                              read16(message, at + 8)};
        at += 10;
        if (record.rdataLength > message.size() - at) {
            return std::nullopt;
        }
        at += record.rdataLength;
        records.push_back(std::move(record));
    }
    return std::make_pair(std::move(question), std::move(records));
}

/// The names that stand for the question: the question itself and every alias target reached from it.
std::vector<std::string> aliasChain(Bytes message, const std::string& question,
                                    const std::vector<ResourceRecord>& records) {
    std::vector<std::string> chain{question};
    auto inChain = [&](const std::string& name) {
        return std::any_of(chain.begin(), chain.end(), [&](const auto& n) { return ascii::iequals(n, name); });
    };
    // Each pass adds at least one name or ends, so a loop of aliases cannot hold us.
    for (bool grown = true; grown;) {
        grown = false;
        for (const auto& record : records) {
            if (record.type != ns_t_cname || !inChain(record.owner)) {
                continue;
            }
            std::size_t at = record.rdataOffset;
            auto target = readName(message, at);
            if (target && !inChain(*target)) {
                chain.push_back(std::move(*target));
                grown = true;
            }
        }
    }
    return chain;
}

// RFC 2181: a time-to-live with its top bit set is read as 0.
int ttlOf(const ResourceRecord& record) {
    return record.ttl > static_cast<std::uint32_t>(INT_MAX) ? 0 : static_cast<int>(record.ttl);
}

template <class Record, class Convert>
bool readRecords(Bytes message, std::uint16_t type, std::vector<Record>& out, Convert convert) {
    auto section = readAnswerSection(message);
    if (!section) {
        return false;
    }
    const auto& [question, records] = *section;
    const auto chain = aliasChain(message, question, records);
    std::vector<Record> found;
    for (const auto& record : records) {
        const bool answersQuestion =
            std::any_of(chain.begin(), chain.end(), [&](const auto& n) { return ascii::iequals(n, record.owner); });
        if (record.type != type || !answersQuestion) {
            continue;
        }
        if (!convert(record, found)) {
            return false;
        }
    }
    out.insert(out.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    return true;
}

template <class Record, int Family, std::uint16_t Length>
bool readAddresses(Bytes message, std::uint16_t type, std::vector<Record>& out) {
    return readRecords(message, type, out, [&](const ResourceRecord& record, std::vector<Record>& found) {
        if (record.rdataLength != Length) {
            return false;
        }
        char text[INET6_ADDRSTRLEN] = {};
        if (inet_ntop(Family, message.data() + record.rdataOffset, text, sizeof text) == nullptr) {
            return false;
        }
        found.emplace_back(withoutTrailingDot(record.owner), text, ttlOf(record));
        return true;
    });
}

}  // namespace

bool readAnswer(Bytes message, std::vector<ARecord>& records) {
    return readAddresses<ARecord, AF_INET, 4>(message, ns_t_a, records);
}

bool readAnswer(Bytes message, std::vector<AAAARecord>& records) {
    return readAddresses<AAAARecord, AF_INET6, 16>(message, ns_t_aaaa, records);
}

bool readAnswer(Bytes message, std::vector<ServiceResourceRecord>& records) {
    return readRecords(message, ns_t_srv, records,
                       [&](const ResourceRecord& record, std::vector<ServiceResourceRecord>& found) {
                           if (record.rdataLength < 7) {
                               return false;
                           }
                           const std::size_t at = record.rdataOffset;
                           std::size_t targetAt = at + 6;
                           auto target = readName(message.first(at + record.rdataLength), targetAt);
                           if (!target || targetAt != at + record.rdataLength) {
                               return false;
                           }
                           auto host = withoutTrailingDot(std::move(*target));
                           if (!host.empty()) {
                               found.emplace_back(read16(message, at), read16(message, at + 2), read16(message, at + 4),
                                                  std::move(host), ttlOf(record));
                           }
                           return true;
                       });
}

}  // namespace vyn::dns
