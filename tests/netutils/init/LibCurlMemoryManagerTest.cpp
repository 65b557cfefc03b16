#include "netutils/init/LibCurlMemoryManager.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include <curl/curl.h>
#include <gtest/gtest.h>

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

// Enough blocks to make every shard's table grow several times, released in an order that leaves gaps inside runs
// of neighbouring entries: each block still answers its own size until it is released, and only then is forgotten.
TEST(LibCurlMemoryManager, KeepsEverySizeThroughGrowthAndRemovals) {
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
