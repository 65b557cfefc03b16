#pragma once

#include <optional>
#include <string>

#include "platform/storage/EncryptFileUtils.h"
#include "support/TempDir.h"
#include "vyn/platform/PlatformSettings.h"

namespace vyn::edge::test {

/// A configuration directory of the test's own, with the edge area's encrypted files read and written as the
/// library does.
class CachedFiles {
public:
    CachedFiles() { vyn::platform::PlatformSettings::setConfigDirectory(dir_.path().string()); }
    ~CachedFiles() { vyn::platform::PlatformSettings::setConfigDirectory(""); }

    std::string path(const std::string& name) const { return (dir_.path() / name).string(); }

    /// The plain text of a file, or nothing when it does not open.
    std::optional<std::string> read(const std::string& name) const {
        SecureString data;
        if (!storage::EncryptFileUtils::readDataFromFile(path(name), data, storage::FileCategoryType::USER_CACHE)) {
            return std::nullopt;
        }
        SecureBuffer plain;
        data.decryptInto(plain);
        return std::string(plain.c_str());
    }
    void write(const std::string& name, const std::string& text) const {
        storage::EncryptFileUtils::writeDataToFile(path(name), SecureString(text),
                                                   storage::FileCategoryType::USER_CACHE);
    }
    /// The bytes on disk.
    std::string raw(const std::string& name) const { return dir_.read(name).value_or(""); }
    void flipByte(const std::string& name, std::size_t position) const {
        std::string bytes = raw(name);
        bytes.at(position) = static_cast<char>(bytes.at(position) ^ 0x20);
        dir_.write(name, bytes);
    }

private:
    vyn::test::TempConfigDir dir_;
};

}  // namespace vyn::edge::test
