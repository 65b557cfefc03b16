// A reply from a name server, read as the answer to each kind of question the library asks.
#include <span>
#include <vector>

#include "platform/dnsutils/DnsMessage.h"
#include "platform/dnsutils/ServiceResourceRecordSorter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vyn::dns;
    const std::span<const std::uint8_t> message(data, size);
    std::vector<ARecord> addresses;
    std::vector<AAAARecord> addresses6;
    std::vector<ServiceResourceRecord> services;
    readAnswer(message, addresses);
    readAnswer(message, addresses6);
    if (readAnswer(message, services)) {
        ServiceResourceRecordSorter(services, size).sortRecords();
    }
    return 0;
}
