#include "netutils/init/LibCurlMemoryManager.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include "support/LogCapture.h"
#include "vyn/netutils/GlobalInit.h"

namespace vyn::netutils {
namespace {

using memory::recordedSize;

TEST(LibCurlMemoryManager, RecordsEachBlockWithTheSizeAskedFor) {
    void* a = libcurl_malloc_callback(24);
    void* b = libcurl_calloc_callback(3, 8);
    char* c = libcurl_strdup_callback("secret");
    EXPECT_EQ(recordedSize(a), 24u);
    EXPECT_EQ(recordedSize(b), 24u);
    EXPECT_EQ(recordedSize(c), 7u);
    EXPECT_STREQ(c, "secret");
    for (void* block : {a, b, static_cast<void*>(c)}) {
        libcurl_free_callback(block);
        EXPECT_FALSE(recordedSize(block));
    }
    libcurl_free_callback(nullptr);
}

TEST(LibCurlMemoryManager, ReallocationMovesTheSmallerSizeAndForgetsTheOldBlock) {
    for (std::size_t newSize : {40u, 400u}) {
        auto* old = static_cast<unsigned char*>(libcurl_malloc_callback(100));
        for (int i = 0; i < 100; ++i) {
            old[i] = static_cast<unsigned char>(i + 1);
        }
        auto* moved = static_cast<unsigned char*>(libcurl_realloc_callback(old, newSize));
        ASSERT_NE(moved, nullptr);
        EXPECT_EQ(recordedSize(moved), newSize);
        for (std::size_t i = 0; i < std::min<std::size_t>(100, newSize); ++i) {
            ASSERT_EQ(moved[i], i + 1) << i;
        }
        if (moved != old) {
            EXPECT_FALSE(recordedSize(old));
        }
        libcurl_free_callback(moved);
    }
}

// Many neighbouring blocks, released in an order that leaves gaps between blocks still held: each block still
// answers its own size until it is released, and only then is forgotten.
TEST(LibCurlMemoryManager, KeepsEachSizeWhileItsNeighboursAreReleased) {
    constexpr std::size_t kBlocks = 20000;
    std::vector<void*> blocks;
    for (std::size_t i = 0; i < kBlocks; ++i) {
        blocks.push_back(libcurl_malloc_callback(i % 97 + 1));
    }
    for (std::size_t i = 0; i < kBlocks; i += 3) {
        libcurl_free_callback(blocks[i]);
        blocks[i] = nullptr;
    }
    for (std::size_t i = 0; i < kBlocks; ++i) {
        if (blocks[i] != nullptr) {
            ASSERT_EQ(recordedSize(blocks[i]), i % 97 + 1) << i;
            libcurl_free_callback(blocks[i]);
            ASSERT_FALSE(recordedSize(blocks[i])) << i;
        }
    }
}

// libcurl allocates on every thread that runs a transfer, and a block may be released on another thread than the one
// that allocated it.
TEST(LibCurlMemoryManager, RecordsBlocksOfManyThreadsAtOnce) {
    constexpr int kThreads = 4;
    constexpr std::size_t kPerThread = 5000;
    std::vector<std::vector<void*>> made(kThreads);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (std::size_t i = 0; i < kPerThread; ++i) {
                void* block = libcurl_realloc_callback(libcurl_malloc_callback(8), 16 + t);
                if (recordedSize(block) != std::size_t(16 + t)) {
                    ++wrong;
                }
                made[t].push_back(block);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    threads.clear();
    for (int t = 0; t < kThreads; ++t) {
        // Each thread releases what its neighbour made.
        threads.emplace_back([&, t] {
            for (void* block : made[(t + 1) % kThreads]) {
                libcurl_free_callback(block);
                if (recordedSize(block)) {
                    ++wrong;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, 0);
}

// A thread's released blocks are handed out again by its next requests of like size. Each case runs on a thread of
// its own, which holds no released blocks but its own.
class ReleasedBlocks : public testing::Test {
protected:
    static void onItsOwnThread(const std::function<void()>& check) { std::thread(check).join(); }

    static bool allZero(const void* block, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(block);
        return std::all_of(bytes, bytes + size, [](unsigned char byte) { return byte == 0; });
    }

    // Small blocks, larger ones, and one too large to be kept, which goes back to the C run time; among them the
    // edges of each width of store that a wipe uses.
    static constexpr std::size_t kSizes[] = {1,   3,   4,   7,   12,   24,   25,    32,    33,
                                             100, 511, 512, 600, 1032, 1500, 16385, 65536, 300000};
    static bool kept(std::size_t size) { return size <= 65536; }
};

TEST_F(ReleasedBlocks, AreWipedBeforeTheyAreHandedOutAgain) {
    for (std::size_t size : kSizes) {
        onItsOwnThread([size] {
            SCOPED_TRACE(size);
            void* block = libcurl_malloc_callback(size);
            std::memset(block, 0xa5, size);
            libcurl_free_callback(block);
            // malloc does not zero a block: only the wipe on release can have.
            void* again = libcurl_malloc_callback(size);
            EXPECT_EQ(recordedSize(again), size);
            if (kept(size)) {
                EXPECT_EQ(again, block);
                EXPECT_TRUE(allZero(again, size));
            }
            libcurl_free_callback(again);
        });
    }
}

// The reused block was wiped over the smaller size only; past it lie bytes the C run time left in it, here made dirty
// on purpose by a block of the larger size released just before.
TEST_F(ReleasedBlocks, AreZeroOverAllOfAZeroFilledRequest) {
    constexpr std::pair<std::size_t, std::size_t> kWipedThenAsked[] = {
        {1, 24}, {33, 40}, {1100, 1280}, {16385, 20480}, {60000, 65536}};
    for (const auto& sizes : kWipedThenAsked) {
        onItsOwnThread([sizes] {
            const auto [wiped, asked] = sizes;
            SCOPED_TRACE(asked);
            void* dirty = std::malloc(asked);
            std::memset(dirty, 0x5a, asked);
            std::free(dirty);
            libcurl_free_callback(libcurl_malloc_callback(wiped));
            void* zeroed = libcurl_calloc_callback(1, asked);
            EXPECT_TRUE(allZero(zeroed, asked));
            EXPECT_EQ(recordedSize(zeroed), asked);
            std::memset(zeroed, 0x3c, asked);
            libcurl_free_callback(zeroed);
            zeroed = libcurl_calloc_callback(asked, 1);
            EXPECT_TRUE(allZero(zeroed, asked));
            libcurl_free_callback(zeroed);
        });
    }
}

TEST_F(ReleasedBlocks, KeepTheirContentsThroughAReallocation) {
    for (std::size_t size : kSizes) {
        onItsOwnThread([size] {
            SCOPED_TRACE(size);
            // The reallocation moves the text into this block, released before.
            libcurl_free_callback(libcurl_malloc_callback(size * 2));
            const std::string contents(size, 'k');
            char* text = libcurl_strdup_callback(contents.c_str());
            auto* grown = static_cast<char*>(libcurl_realloc_callback(text, size * 2));
            EXPECT_EQ(std::string(grown, size), contents);
            EXPECT_FALSE(recordedSize(text));
            // The text's old block, wiped, goes to the next request of its size.
            void* reused = libcurl_malloc_callback(size + 1);
            if (kept(size)) {
                EXPECT_EQ(reused, text);
                EXPECT_TRUE(allZero(reused, size + 1));
            }
            libcurl_free_callback(reused);
            libcurl_free_callback(grown);
        });
    }
}

// A block released twice is reported as any block the table does not hold, and it still has one owner at a time.
TEST_F(ReleasedBlocks, ReleasedTwiceAreReportedAndHandedOutOnce) {
    onItsOwnThread([] {
        test::LogCapture capture(VYN_LOG_LEVEL_ERROR);
        void* block = libcurl_malloc_callback(40);
        libcurl_free_callback(block);
        libcurl_free_callback(block);
        EXPECT_TRUE(capture.contains("LibCurl gave us a pointer that wasn't in the Memory Map"));
        void* first = libcurl_malloc_callback(40);
        void* second = libcurl_malloc_callback(40);
        EXPECT_NE(first, second);
        libcurl_free_callback(first);
        libcurl_free_callback(second);
        EXPECT_EQ(capture.lines().size(), 1u) << capture.text();
    });
}

// An address that is no block of ours answers no size, and telling so reads nothing of the memory around it: here
// the first byte of a page whose neighbour below may not be read.
TEST(LibCurlMemoryManager, AddressesThatAreNoBlockOfOursHaveNoSize) {
    const auto pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* pages = mmap(nullptr, 2 * pageSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    auto* afterGuard = static_cast<unsigned char*>(pages) + pageSize;
    ASSERT_EQ(mprotect(afterGuard, pageSize, PROT_READ | PROT_WRITE), 0);
    auto* block = static_cast<unsigned char*>(libcurl_malloc_callback(100));
    int onTheStack = 0;
    void* foreign = std::malloc(100);
    const std::pair<const char*, const void*> kNotBlocks[] = {{"after an unreadable page", afterGuard},
                                                              {"inside a block", block + 16},
                                                              {"off its alignment", block + 8},
                                                              {"just before a block", block - 16},
                                                              {"on the stack", &onTheStack},
                                                              {"from the C run time", foreign},
                                                              {"null", nullptr}};
    for (const auto& [what, address] : kNotBlocks) {
        EXPECT_FALSE(recordedSize(address)) << what;
    }
    EXPECT_EQ(recordedSize(block), 100u);
    libcurl_free_callback(block);
    std::free(foreign);
    munmap(pages, 2 * pageSize);
}

TEST(LibCurlMemoryManager, NullReallocationAllocates) {
    void* block = libcurl_realloc_callback(nullptr, 16);
    EXPECT_EQ(recordedSize(block), 16u);
    libcurl_free_callback(block);
}

TEST(LibCurlMemoryManager, UnrecordedBlocksAreReportedAndKeepTheirContents) {
    test::LogCapture capture(VYN_LOG_LEVEL_ERROR);
    char* foreign = static_cast<char*>(std::malloc(32));
    std::strcpy(foreign, "kept across the move");
    char* moved = static_cast<char*>(libcurl_realloc_callback(foreign, 64));
    EXPECT_STREQ(moved, "kept across the move");
    EXPECT_TRUE(capture.contains("LibCurl gave us a pointer that wasn't in the Memory Map"));
    libcurl_free_callback(moved);

    void* other = std::malloc(8);
    libcurl_free_callback(other);
    EXPECT_EQ(capture.lines().size(), 2u) << capture.text();
}

TEST(GlobalInit, InitialisesLibcurlOnceAndThenOnlyLogs) {
    test::LogCapture capture(VYN_LOG_LEVEL_DEBUG);
    ASSERT_EQ(GlobalInitLibCurlOnly(), 0);
    const auto linesBeforeInit = capture.lines().size();
    ASSERT_EQ(GlobalInit(), 0);
    // The banner is logged once per process, by whichever caller comes first.
    const auto lines = capture.lines();
    EXPECT_TRUE(std::any_of(lines.begin() + linesBeforeInit, lines.end(), [](const auto& line) {
        return line.level == VYN_LOG_LEVEL_INFO;
    })) << capture.text();
    EXPECT_FALSE(capture.contains("netutils GlobalInit previously called.  Ignore this call."));
    EXPECT_TRUE(capture.contains("Call CRYPTO_set_locking_callback(openssl_locking_callback)"));
    EXPECT_EQ(GlobalInit(), 0);
    EXPECT_TRUE(capture.contains("netutils GlobalInit previously called.  Ignore this call."));

    // libcurl now allocates through the manager: a handle's blocks are recorded while it lives.
    CURL* easy = curl_easy_init();
    ASSERT_NE(easy, nullptr);
    EXPECT_TRUE(recordedSize(easy));
    curl_easy_cleanup(easy);

    GlobalCleanup();
    EXPECT_EQ(GlobalInit(), 0);
    EXPECT_EQ(GlobalInitLibCurlOnly(), 0);
}

}  // namespace
}  // namespace vyn::netutils
