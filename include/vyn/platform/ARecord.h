#pragma once

#include "vyn/platform/AddressRecord.h"

namespace vyn::dns {

/// One IPv4 address record of an answer; its address is dotted-quad text.
class ARecord : public AddressRecord {
public:
    using AddressRecord::AddressRecord;
};

}  // namespace vyn::dns
