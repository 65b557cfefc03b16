#pragma once

#include <string>

#include "vyn/framework/SecureString.h"

/// The client's storage library: small files of secret text in the user's configuration directory, sealed
/// under a key of the user's own (see platform/storage/SealedFile.h). Safe on any thread and across the user's
/// processes; every call blocks on the file system.
namespace vyn::storage {

struct FileCategoryType {
    enum FileCategory : int {
        USER_CACHE = 2,  ///< what the edge area keeps between runs
    };
};

class EncryptFileUtils {
public:
    EncryptFileUtils() = delete;

    /// Replaces the file at `path` with `data`; empty text is stored too. False when nothing was written.
    static bool writeDataToFile(const std::string& path, const SecureString& data,
                                FileCategoryType::FileCategory category);

    /// The text of the file at `path`. False, leaving `data` alone, when the file is missing, cut short,
    /// altered, or was written under another name, category or key.
    static bool readDataFromFile(const std::string& path, SecureString& data, FileCategoryType::FileCategory category);
};

}  // namespace vyn::storage
