#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "vyn/framework/Export.h"

namespace vyn {

/// An allocator that zero-fills every block, over its whole capacity, before it frees it.
template <class T>
struct ZeroingAllocator {
    using value_type = T;
    ZeroingAllocator() = default;
    template <class U>
    ZeroingAllocator(const ZeroingAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, std::size_t n) noexcept;
    template <class U>
    bool operator==(const ZeroingAllocator<U>&) const noexcept {
        return true;
    }
};

VYN_EXPORT void zeroBeforeRelease(void* data, std::size_t bytes) noexcept;

template <class T>
void ZeroingAllocator<T>::deallocate(T* p, std::size_t n) noexcept {
    zeroBeforeRelease(p, n * sizeof(T));
    std::allocator<T>().deallocate(p, n);
}

/// Bytes whose storage is zeroed before it is released, also when the vector grows. Not synchronised: like a
/// std::vector, one thread changes it at a time.
class VYN_EXPORT SecureByteVector {
public:
    using Bytes = std::vector<unsigned char, ZeroingAllocator<unsigned char>>;

    SecureByteVector() = default;
    SecureByteVector(const unsigned char* data, std::size_t size) : bytes_(data, data + size) {}
    SecureByteVector(const SecureByteVector& other) = default;
    SecureByteVector& operator=(SecureByteVector other) noexcept {
        bytes_.swap(other.bytes_);
        return *this;
    }

    /// The first byte, or null when empty.
    unsigned char* data() { return bytes_.empty() ? nullptr : bytes_.data(); }
    const unsigned char* data() const { return bytes_.empty() ? nullptr : bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }

    Bytes& bytes() { return bytes_; }
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
};

}  // namespace vyn
