#pragma once

#include "vyn/platform/AddressRecord.h"

namespace vyn::dns {

/// One IPv6 address record of an answer; its address is standard IPv6 text, zeros compressed ("64:ff9b::c000:aa").
class AAAARecord : public AddressRecord {
public:
    using AddressRecord::AddressRecord;
};

}  // namespace vyn::dns
