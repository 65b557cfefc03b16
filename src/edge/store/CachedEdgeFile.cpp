#include "edge/store/CachedEdgeFile.h"

#include "platform/coreutils/QIVCoreUtils.h"
#include "platform/storage/EncryptFileUtils.h"

namespace vyn::edge {

namespace {
constexpr auto kCategory = storage::FileCategoryType::USER_CACHE;
}  // namespace

std::string CachedEdgeFile::path() const {
    return QIVCoreUtils::FileUtils::getConfigDirectory() + QIVCoreUtils::FileUtils::FileSeparator + name_;
}

bool CachedEdgeFile::read(std::string& text) const {
    SecureString data;
    if (!storage::EncryptFileUtils::readDataFromFile(path(), data, kCategory)) {
        return false;
    }
    SecureBuffer plain;
    data.decryptInto(plain);
    text = plain.c_str();
    return true;
}

bool CachedEdgeFile::write(const std::string& text) const {
    return storage::EncryptFileUtils::writeDataToFile(path(), SecureString(text), kCategory);
}

}  // namespace vyn::edge
