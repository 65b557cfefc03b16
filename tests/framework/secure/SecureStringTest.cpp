/*
 * Checks that encrypted strings give back what went in, that new values get their own IV while
 * copies share cipher text, and that the helpers around them own, wipe and copy memory as
 * expected. The tests see IV and cipher text through SecureStringInternals and get the plain text
 * by decrypting into a SecureBuffer.
 */
#include "vyn/framework/SecureString.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "framework/secure/SecureStringInternals.h"
#include "vyn/framework/SecureByteVector.h"
#include "vyn/framework/SecureWipe.h"

namespace vyn {
namespace {

// Builds the result from pointer and length, so a zero byte inside the text does not cut it short.
std::string decrypted(const SecureString& value) {
    SecureBuffer buffer;
    value.decryptInto(buffer);
    return std::string(buffer.c_str(), static_cast<std::size_t>(buffer.length()));
}

// Copies the bytes, because several callers pass a span into a temporary SecureString that is gone
// after the statement. A vector can also be compared and kept in a set.
std::vector<unsigned char> bytes(std::span<const unsigned char> span) {
    return {span.begin(), span.end()};
}

TEST(SecureString, EmptyValuesHoldNoCipherText) {
    for (const SecureString& value : {SecureString(), SecureString(std::string())}) {
        EXPECT_TRUE(value.isEmpty());
        EXPECT_TRUE(SecureStringInternals::cipherText(value).empty());
        SecureBuffer buffer;
        value.decryptInto(buffer);
        // An empty value still decrypts to a readable, terminated string, so callers need no null
        // check.
        EXPECT_STREQ(buffer.c_str(), "");
        EXPECT_EQ(buffer.length(), 0);
    }
}

TEST(SecureString, RoundTripsWithAFreshIvPerValue) {
    // The length 10 is given because the text has a zero byte in second place, where a plain
    // literal would end.
    const std::string secret("p\0ss w\xC3\xB6rd", 10);
    SecureString first(secret);
    SecureString second(secret);
    EXPECT_FALSE(first.isEmpty());
    EXPECT_EQ(decrypted(first), secret);
    EXPECT_EQ(decrypted(second), secret);
    EXPECT_NE(bytes(SecureStringInternals::iv(first)), bytes(SecureStringInternals::iv(second)));
    EXPECT_NE(bytes(SecureStringInternals::cipherText(first)), bytes(SecureStringInternals::cipherText(second)));
    const auto cipher = SecureStringInternals::cipherText(first);
    EXPECT_EQ(std::search(cipher.begin(), cipher.end(), secret.begin(), secret.end()), cipher.end());
}

// IVs come from the random generator in batches: across batches, and in a child process that inherited its parent's
// batch, no IV is handed out twice.
TEST(SecureString, NoIvIsHandedOutTwiceAcrossBatchesAndForks) {
    std::set<std::vector<unsigned char>> seen;
    for (int i = 0; i < 100; ++i) {
        // The insert reports false for an IV that is already in the set, so a repeat names its
        // round.
        EXPECT_TRUE(seen.insert(bytes(SecureStringInternals::iv(SecureString("value")))).second) << i;
    }
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so it neither runs the remaining tests nor the parent's exit
    // handlers. Its status is 0 if the whole IV was written.
    if (child == 0) {
        const auto iv = bytes(SecureStringInternals::iv(SecureString("child")));
        _exit(write(fds[1], iv.data(), iv.size()) == static_cast<ssize_t>(iv.size()) ? 0 : 1);
    }
    // With its own write end closed, the parent's read ends even if the child dies without
    // writing; otherwise it would wait forever.
    close(fds[1]);
    // Drawn after the fork, so parent and child both start from the same inherited state.
    const auto parentIv = bytes(SecureStringInternals::iv(SecureString("parent")));
    std::vector<unsigned char> childIv(parentIv.size());
    EXPECT_EQ(read(fds[0], childIv.data(), childIv.size()), static_cast<ssize_t>(childIv.size()));
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(childIv, parentIv);
    EXPECT_FALSE(seen.count(childIv));
}

TEST(SecureString, CipherTextIsPaddedToTheNextBlock) {
    // At least one byte of padding is added, so a text that fills its block grows by another: 15
    // bytes give 16, but 16 give 32. For 1000 the next multiple of 16 is 1008.
    const struct {
        std::size_t plain;
        std::size_t cipher;
    } cases[] = {{1, 16}, {15, 16}, {16, 32}, {17, 32}, {1000, 1008}};
    for (const auto& c : cases) {
        const std::string text(c.plain, 'k');
        SecureString value(text);
        EXPECT_EQ(SecureStringInternals::cipherText(value).size(), c.cipher) << c.plain;
        EXPECT_EQ(decrypted(value), text);
    }
}

TEST(SecureString, CopiesShareOneCipherText) {
    SecureString original("token");
    SecureString copy = original;
    SecureString assigned;
    assigned = original;
    // Equal addresses show that the copy refers to the same bytes, not merely to equal ones.
    EXPECT_EQ(SecureStringInternals::cipherText(copy).data(), SecureStringInternals::cipherText(original).data());
    EXPECT_EQ(SecureStringInternals::cipherText(assigned).data(), SecureStringInternals::cipherText(original).data());
    EXPECT_EQ(decrypted(copy), "token");
}

TEST(SecureString, DecryptsOnManyThreadsAtOnce) {
    SecureString value("shared secret");
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            for (int j = 0; j < 200; ++j) {
                // Mixes decryption of one shared value with encryption of new ones, so both run
                // side by side. Eight threads with 200 rounds make the 1600 expected below.
                if (decrypted(value) == "shared secret" && decrypted(SecureString("fresh")) == "fresh") {
                    ++good;
                }
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(good, 1600);
}

TEST(SecureBuffer, AssignTakesOwnershipAndRefusesNothing) {
    SecureBuffer buffer;
    // Allocated with new[] because the buffer takes it over; the fourth byte is the terminator,
    // which the length 3 leaves out.
    char* text = new char[4]{'a', 'b', 'c', '\0'};
    EXPECT_TRUE(buffer.assign(text, 3));
    EXPECT_STREQ(buffer.c_str(), "abc");
    EXPECT_EQ(buffer.length(), 3);
    char kept[] = "x";
    // False means that the pointer was not taken over, which matters here as the array is on the
    // stack and must not be freed. The old content is dropped all the same.
    EXPECT_FALSE(buffer.assign(kept, 0));
    EXPECT_STREQ(buffer.c_str(), "");
    EXPECT_EQ(buffer.length(), 0);
    EXPECT_FALSE(buffer.assign(nullptr, 5));

    SecureString("moved").decryptInto(buffer);
    SecureBuffer moved(std::move(buffer));
    EXPECT_STREQ(moved.c_str(), "moved");
    EXPECT_STREQ(buffer.c_str(), "");  // NOLINT(bugprone-use-after-move): a moved-from buffer holds nothing
}

TEST(SecureWipe, WipeStringZeroesThenEmpties) {
    // Long enough to be stored on the heap. Address and length are noted first, because the wipe
    // sets the size to 0.
    std::string text = "a password that does not fit inline";
    const char* storage = text.data();
    const std::size_t length = text.size();
    wipeString(text);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(text.data(), storage) << "the storage is kept, so its old characters can be checked";
    EXPECT_TRUE(std::all_of(storage, storage + length, [](char c) { return c == '\0'; }));

    unsigned char block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    secureZero(block, sizeof block);
    EXPECT_TRUE(std::all_of(std::begin(block), std::end(block), [](unsigned char c) { return c == 0; }));
}

TEST(SecureByteVector, CopiesAndAssignsByValue) {
    const unsigned char raw[] = {9, 8, 7};
    SecureByteVector original(raw, sizeof raw);
    SecureByteVector copy(original);
    // Different addresses: the copy has storage of its own, unlike copies of a SecureString.
    EXPECT_NE(copy.data(), original.data());
    EXPECT_EQ(copy.size(), 3u);
    SecureByteVector assigned;
    EXPECT_EQ(assigned.data(), nullptr);
    assigned = copy;
    EXPECT_EQ(std::memcmp(assigned.data(), raw, sizeof raw), 0);
    assigned = SecureByteVector();
    EXPECT_EQ(assigned.size(), 0u);
}

}  // namespace
}  // namespace vyn
