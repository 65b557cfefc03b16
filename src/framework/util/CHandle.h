#pragma once

#include <memory>

namespace vyn {

/// Calls a C library's release function; stateless, so a CHandle is the size of a pointer.
template <auto Release>
struct CRelease {
    template <class T>
    void operator()(T* resource) const noexcept {
        Release(resource);
    }
};

/// The one owner of a C resource: `using X509Ptr = CHandle<X509, X509_free>;`
template <class T, auto Release>
using CHandle = std::unique_ptr<T, CRelease<Release>>;

}  // namespace vyn
