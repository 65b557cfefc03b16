/*
 * Connects secret strings to the sealed-file functions; both directions name the user's
 * configuration directory as the home of the key and must be given the same category for a file to
 * open again.
 */
#include "platform/storage/EncryptFileUtils.h"

#include "platform/coreutils/QIVCoreUtils.h"
#include "platform/storage/SealedFile.h"
#include "vyn/framework/SecureWipe.h"

namespace vyn::storage {

bool EncryptFileUtils::writeDataToFile(const std::string& path, const SecureString& data,
                                       FileCategoryType::FileCategory category) {
    SecureBuffer plain;
    data.decryptInto(plain);
    return sealed::write(QIVCoreUtils::FileUtils::getConfigDirectory(), path, category,
                         reinterpret_cast<const unsigned char*>(plain.c_str()),
                         static_cast<std::size_t>(plain.length()));
}

bool EncryptFileUtils::readDataFromFile(const std::string& path, SecureString& data,
                                        FileCategoryType::FileCategory category) {
    return sealed::read(QIVCoreUtils::FileUtils::getConfigDirectory(), path, category,
                        [&data](const unsigned char* bytes, std::size_t length) {
                            // Runs only after the seal has been verified, which is why `data`
                            // keeps its old value on failure. `text` is an ordinary string that
                            // would leave the secret behind in freed memory, hence the explicit
                            // wipe.
                            std::string text(reinterpret_cast<const char*>(bytes), length);
                            data = SecureString(text);
                            wipeString(text);
                        });
}

}  // namespace vyn::storage
