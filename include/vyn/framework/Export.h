#pragma once

/// Marks what the library exports. Everything else in libvynnetutils.so is hidden.
#if defined(VYN_BUILDING_LIBRARY)
#define VYN_EXPORT __attribute__((visibility("default")))
#else
#define VYN_EXPORT
#endif
