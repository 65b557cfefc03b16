#pragma once

#include <cstddef>
#include <functional>
#include <string>

/// Files sealed with AES-256-GCM under a random key of the user's, kept in a file of its own (mode 0600) in
/// the key directory, so that every process of the user can read what another one wrote. A sealed file is
/// written to a temporary file beside it and renamed into place, so a reader sees the old text or the new one,
/// never a part. A file that is missing, cut short, altered, moved to another name or sealed under another key
/// does not open. Safe on any thread and across processes; every call may block on the file system.
namespace vyn::storage::sealed {

/// Seals `length` bytes (none is fine) into `path`. `category` is bound into the seal.
bool write(const std::string& keyDirectory, const std::string& path, int category, const unsigned char* bytes,
           std::size_t length);

/// Opens `path` and hands its plain text to `consume`; the plain text is wiped when `consume` returns.
/// False, without calling `consume`, when the file does not open.
bool read(const std::string& keyDirectory, const std::string& path, int category,
          const std::function<void(const unsigned char* bytes, std::size_t length)>& consume);

/// The name of the key file in the key directory.
inline constexpr const char* kKeyFileName = "vynstorage.key";

}  // namespace vyn::storage::sealed
