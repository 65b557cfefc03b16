/*
 * Keeps small secrets in files encrypted with AES-256-GCM under a random key that lies in a file
 * of its own. Writing loads or creates the key, seals the text in memory and publishes the result
 * through a temporary file, so a reader meets either the old file or the new one. Reading takes
 * the whole file into memory, loads the key, and hands the text to the caller's function only if
 * the tag verifies. The key file goes through the same publishing step, but on first use without
 * replacing, so that racing processes settle on one key. No state is held between calls; what they
 * share is on disk.
 */
#include "platform/storage/SealedFile.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/util/CHandle.h"
#include "framework/util/ErrnoText.h"
#include "framework/util/FileDescriptor.h"
#include "platform/logger/Log.h"
#include "vyn/framework/SecureByteVector.h"

namespace vyn::storage::sealed {

namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.storage");

constexpr std::size_t kKeyLength = 32;
constexpr std::size_t kNonceLength = 12;
constexpr std::size_t kTagLength = 16;
constexpr unsigned char kMagic[] = {'V', 'Y', 'N', 'S', 1};
// 5 + 12 = 17 bytes. With the 16-byte tag behind the text, a sealed file is 33 bytes longer than
// what it holds: 100 bytes of text make a file of 133.
constexpr std::size_t kHeaderLength = sizeof(kMagic) + kNonceLength;
// The files are small caches; anything larger is not ours.
constexpr off_t kMaximumFileSize = off_t{16} * 1024 * 1024;

using CipherContextPtr = CHandle<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>;

/// Bytes whose storage is zeroed before it is released.
using WipedBytes = SecureByteVector::Bytes;

std::string directoryOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool writeAll(int fd, const unsigned char* bytes, std::size_t length) {
    while (length > 0) {
        // write() may take only part of the bytes, so the loop advances by what was accepted and
        // repeats a call that a signal interrupted.
        const ssize_t written = ::write(fd, bytes, length);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

/// Reads the whole of a regular file of at most `limit` bytes.
bool readAll(int fd, off_t limit, WipedBytes& out) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > limit) {
        return false;
    }
    out.assign(static_cast<std::size_t>(status.st_size), 0);
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t got = ::read(fd, out.data() + done, out.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    // A file that grew meanwhile is being written by someone else; its next version comes by rename.
    unsigned char extra = 0;
    return ::read(fd, &extra, 1) == 0;
}

/// Writes `bytes` into a new temporary file beside `path`, mode 0600, and hands its name back.
bool writeTemporary(const std::string& path, const unsigned char* bytes, std::size_t length, std::string& temporary) {
    // The same directory means the same file system, without which rename() and link() fail.
    // mkostemp() replaces the X's in place, so `name` is the real file name afterwards.
    std::string name = directoryOf(path) + "/." + baseNameOf(path) + ".XXXXXX";
    FileDescriptor fd(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd) {
        return false;
    }
    // The data is flushed and the descriptor closed before the caller gives the file its final
    // name; otherwise a crash could leave that name on a file whose contents never reached the
    // disk.
    const bool ok = ::fchmod(fd.get(), S_IRUSR | S_IWUSR) == 0 && writeAll(fd.get(), bytes, length) &&
                    ::fsync(fd.get()) == 0 && fd.close();
    if (!ok) {
        ::unlink(name.c_str());
        return false;
    }
    temporary = std::move(name);
    return true;
}

/// Replaces `path` by a file holding `bytes`. With `replace` false an existing file is left alone and the call
/// fails with EEXIST.
bool publish(const std::string& path, const unsigned char* bytes, std::size_t length, bool replace) {
    std::string temporary;
    if (!writeTemporary(path, bytes, length, temporary)) {
        return false;
    }
    // Tells whether the temporary name is used up by a rename. link() instead adds a second name
    // to the same file, so after it the temporary one must still be removed, as it must after any
    // failure. Unlike rename(), link() refuses an existing target, which is what makes creation
    // exclusive.
    bool renamed = replace;
    bool ok = false;
    if (replace) {
        ok = ::rename(temporary.c_str(), path.c_str()) == 0;
    } else {
        ok = ::link(temporary.c_str(), path.c_str()) == 0;
        // A file system without hard links: the last of two racing creators wins, and files sealed under the
        // other's key merely fail to open.
        if (!ok && errno != EEXIST && ::access(path.c_str(), F_OK) != 0) {
            ok = renamed = ::rename(temporary.c_str(), path.c_str()) == 0;
        }
    }
    // The unlink() below may change errno, and loadKey() tells a lost race from a real failure by
    // it.
    const int savedErrno = errno;
    if (!renamed || !ok) {
        ::unlink(temporary.c_str());
    }
    errno = savedErrno;
    return ok;
}

// MISSING leads to exclusive creation and UNUSABLE to replacement, while ERROR stops without
// touching the key file: a key that merely could not be opened may still be good, and replacing it
// would make the files sealed under it unreadable.
enum class KeyState { USABLE, MISSING, UNUSABLE, ERROR };

KeyState readKey(const std::string& keyPath, WipedBytes& key) {
    FileDescriptor fd(::open(keyPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        return errno == ENOENT ? KeyState::MISSING : (errno == ELOOP ? KeyState::UNUSABLE : KeyState::ERROR);
    }
    // The checks look at the opened descriptor and not at the path, so they apply to the very file
    // that is read next. A symbolic link has already been turned into UNUSABLE by O_NOFOLLOW.
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        return KeyState::ERROR;
    }
    // Readable by others, or not the user's own: a key that is no longer secret.
    if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid() || (status.st_mode & (S_IRWXG | S_IRWXO)) != 0 ||
        status.st_size != static_cast<off_t>(kKeyLength)) {
        return KeyState::UNUSABLE;
    }
    return readAll(fd.get(), static_cast<off_t>(kKeyLength), key) && key.size() == kKeyLength ? KeyState::USABLE
                                                                                              : KeyState::UNUSABLE;
}

/// The user's key, made on first use. Two processes that make it at once agree on one.
bool loadKey(const std::string& keyDirectory, WipedBytes& key) {
    const std::string keyPath = keyDirectory + "/" + kKeyFileName;
    // First use normally takes two passes: the first finds no key and creates one, the second
    // reads it back. A process that loses the race gets EEXIST and reads the winner's key on its
    // next pass. The bound ends the loop if a usable key never appears.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const KeyState state = readKey(keyPath, key);
        if (state == KeyState::USABLE) {
            return true;
        }
        if (state == KeyState::ERROR) {
            VYN_LOG_ERROR(kLogger) << "Unable to read the storage key " << keyPath << ": " << errnoText(errno);
            return false;
        }
        WipedBytes fresh(kKeyLength);
        if (RAND_bytes(fresh.data(), static_cast<int>(kKeyLength)) != 1) {
            VYN_LOG_ERROR(kLogger) << "No random bytes for a storage key";
            return false;
        }
        const bool replace = state == KeyState::UNUSABLE;
        if (replace) {
            VYN_LOG_WARNING(kLogger) << "The storage key " << keyPath
                                     << " is not a private file of this user; a new key replaces it";
        }
        if (publish(keyPath, fresh.data(), fresh.size(), replace)) {
            continue;  // read back what is now in place, which another process may have won
        }
        if (errno != EEXIST) {
            VYN_LOG_ERROR(kLogger) << "Unable to create the storage key " << keyPath << ": " << errnoText(errno);
            return false;
        }
    }
    return false;
}

/// What the seal covers beside the text: the format, the category and the file's name, so that a file moved
/// to another name or category does not open.
std::string associatedData(const std::string& path, int category) {
    // For category 2 and "/a/b/cache.bin" this is the magic followed by "2/cache.bin". The
    // directory is not covered, so the file still opens under the same key after a move that keeps
    // its name. Changing this text in any way makes existing files unreadable.
    std::string data(reinterpret_cast<const char*>(kMagic), sizeof(kMagic));
    data += std::to_string(category);
    data += '/';
    data += baseNameOf(path);
    return data;
}

bool seal(const WipedBytes& key, const std::string& aad, const unsigned char* plain, std::size_t length,
          std::vector<unsigned char>& out) {
    if (length > static_cast<std::size_t>(INT_MAX) - kHeaderLength - kTagLength) {
        return false;
    }
    out.assign(kHeaderLength + length + kTagLength, 0);
    std::memcpy(out.data(), kMagic, sizeof(kMagic));
    unsigned char* nonce = out.data() + sizeof(kMagic);
    // A new nonce is drawn for every seal because GCM loses its protection when one is used twice
    // with the same key. It is stored in the clear in the header, where unseal() finds it.
    if (RAND_bytes(nonce, static_cast<int>(kNonceLength)) != 1) {
        return false;
    }
    CipherContextPtr context(EVP_CIPHER_CTX_new());
    int produced = 0;
    int finalLength = 0;
    unsigned char* cipher = out.data() + kHeaderLength;
    // The order matters: the nonce length is set before the key and nonce, the associated data (an
    // update with a null output) goes in before the text, and the tag exists only after the final
    // step. GCM does not pad, so the ciphertext is as long as the text and the final step adds
    // nothing; the tag is then put right behind it.
    return context && EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
           EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceLength), nullptr) == 1 &&
           EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key.data(), nonce) == 1 &&
           EVP_EncryptUpdate(context.get(), nullptr, &produced, reinterpret_cast<const unsigned char*>(aad.data()),
                             static_cast<int>(aad.size())) == 1 &&
           (length == 0 || EVP_EncryptUpdate(context.get(), cipher, &produced, plain, static_cast<int>(length)) == 1) &&
           EVP_EncryptFinal_ex(context.get(), cipher + length, &finalLength) == 1 && finalLength == 0 &&
           EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagLength), cipher + length) == 1;
}

bool unseal(const WipedBytes& key, const std::string& aad, const WipedBytes& file, WipedBytes& plain) {
    // The length test also keeps the subtraction below from wrapping around. A file of exactly 33
    // bytes is valid and holds empty text.
    if (file.size() < kHeaderLength + kTagLength || std::memcmp(file.data(), kMagic, sizeof(kMagic)) != 0) {
        return false;
    }
    const std::size_t length = file.size() - kHeaderLength - kTagLength;
    const unsigned char* nonce = file.data() + sizeof(kMagic);
    const unsigned char* cipher = file.data() + kHeaderLength;
    std::array<unsigned char, kTagLength> tag{};
    std::memcpy(tag.data(), cipher + length, kTagLength);
    plain.assign(length, 0);
    CipherContextPtr context(EVP_CIPHER_CTX_new());
    int produced = 0;
    int finalLength = 0;
    // Decryption fills `plain` before anything is verified; only the final step compares the tag
    // and so detects a wrong key, name or category or a changed byte. That is why the tag must be
    // set before it and why `plain` is emptied on failure.
    const bool ok =
        context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceLength), nullptr) == 1 &&
        EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key.data(), nonce) == 1 &&
        EVP_DecryptUpdate(context.get(), nullptr, &produced, reinterpret_cast<const unsigned char*>(aad.data()),
                          static_cast<int>(aad.size())) == 1 &&
        (length == 0 ||
         EVP_DecryptUpdate(context.get(), plain.data(), &produced, cipher, static_cast<int>(length)) == 1) &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagLength), tag.data()) == 1 &&
        EVP_DecryptFinal_ex(context.get(), plain.data() + length, &finalLength) == 1;
    if (!ok) {
        plain.clear();
    }
    return ok;
}

}  // namespace

bool write(const std::string& keyDirectory, const std::string& path, int category, const unsigned char* bytes,
           std::size_t length) {
    // Leaves room for the 33 bytes of header and tag, so that whatever is written here also passes
    // the size limit in read(): the longest text is 16777216 - 33 = 16777183 bytes.
    if (length > static_cast<std::size_t>(kMaximumFileSize) - kHeaderLength - kTagLength) {
        VYN_LOG_WARNING(kLogger) << "Too much text for " << path << ": " << length << " bytes";
        return false;
    }
    WipedBytes key;
    if (!loadKey(keyDirectory, key)) {
        return false;
    }
    std::vector<unsigned char> sealed;
    if (!seal(key, associatedData(path, category), bytes, length, sealed)) {
        VYN_LOG_ERROR(kLogger) << "Unable to seal " << path;
        return false;
    }
    if (!publish(path, sealed.data(), sealed.size(), true)) {
        VYN_LOG_WARNING(kLogger) << "Unable to write " << path << ": " << errnoText(errno);
        return false;
    }
    return true;
}

bool read(const std::string& keyDirectory, const std::string& path, int category,
          const std::function<void(const unsigned char* bytes, std::size_t length)>& consume) {
    // The file is read before the key is loaded, so asking for a file that does not exist returns
    // early and does not create a key as a side effect.
    WipedBytes file;
    {
        FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd || !readAll(fd.get(), kMaximumFileSize, file)) {
            return false;
        }
    }
    WipedBytes key;
    WipedBytes plain;
    if (!loadKey(keyDirectory, key) || !unseal(key, associatedData(path, category), file, plain)) {
        return false;
    }
    // The pointer is valid only during this call, since `plain` is wiped and released on return;
    // `consume` has to copy what it wants to keep.
    consume(plain.data(), plain.size());
    return true;
}

}  // namespace vyn::storage::sealed
