#include "netutils/init/LibCurlMemoryManager.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include <malloc.h>
#include <pthread.h>
#include <sched.h>

#include "platform/logger/Log.h"
#include "vyn/framework/ThreadSafety.h"
#include "vyn/netutils/GlobalInit.h"

namespace vyn::netutils {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.netutils");

// The address of a block, multiplied so that neighbouring blocks spread over the shards (the top bits) and over a
// shard's slots (the bits below them). The C run time aligns every block to 16 bytes.
inline std::uint64_t hashOf(const void* block) {
    return (static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(block)) >> 4) * 0x9e3779b97f4a7c15ULL;
}

// A lock for the few dozen instructions that a shard's look-up takes, cheaper than a mutex when nobody waits, which
// is nearly always: a waiter spins briefly and then gives its processor away, in case the holder was preempted.
class VYN_CAPABILITY("mutex") ShardLock {
public:
    void lock() VYN_ACQUIRE() {
        if (held_.exchange(true, std::memory_order_acquire)) [[unlikely]] {
            wait();
        }
    }
    void unlock() VYN_RELEASE() { held_.store(false, std::memory_order_release); }

private:
    static constexpr int kSpinsBeforeYield = 64;

    // Out of line, so that the callbacks that take the lock keep their few registers for their own work.
    [[gnu::noinline]] void wait() {
        do {
            for (int spins = 0; held_.load(std::memory_order_relaxed); ++spins) {
                if (spins < kSpinsBeforeYield) {
                    relax();
                } else {
                    sched_yield();
                }
            }
        } while (held_.exchange(true, std::memory_order_acquire));
    }

    static void relax() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    std::atomic<bool> held_{false};
};

class VYN_SCOPED_CAPABILITY ShardHold {
public:
    explicit ShardHold(ShardLock& lock) VYN_ACQUIRE(lock) : lock_(lock) { lock_.lock(); }
    ~ShardHold() VYN_RELEASE() { lock_.unlock(); }
    ShardHold(const ShardHold&) = delete;
    ShardHold& operator=(const ShardHold&) = delete;

private:
    ShardLock& lock_;
};

// Part of the table of the blocks that libcurl holds, with the size each was asked for: the blocks whose address
// hashes to it. Each shard has its own lock, so that transfers on several threads rarely wait for one another, and an
// open-addressed table that allocates only when it grows. Its slots come from the C run time directly: the table's
// own storage is not a libcurl block.
class alignas(64) BlockShard {
public:
    enum class Recorded { FRESH, REPLACED, NO_ROOM };

    /// Marks the size of an entry whose block a thread keeps for libcurl's next requests (see BlockCache): libcurl
    /// holds the block no more, and the entry stays only so that handing the block out again rewrites its size in
    /// place. Such an entry answers as no entry, except to record, which takes it back.
    static constexpr std::size_t kKept = std::size_t{1} << 63;

    /// Records `size` at `block`. A kept entry, or a stale one, already there takes the new size. Without memory for
    /// a larger table a nearly full one goes on filling; a full one records nothing, and the block is later released
    /// unwiped, as any block it does not know.
    Recorded record(const void* block, std::uint64_t hash, std::size_t size) VYN_REQUIRES(lock) {
        if (std::size_t* existing = entry(block, hash)) {
            const bool kept = (*existing & kKept) != 0;
            *existing = size;
            return kept ? Recorded::FRESH : Recorded::REPLACED;
        }
        if ((used_ + 1) * 2 > capacity_ && !grow() && used_ + 1 >= capacity_) {
            return Recorded::NO_ROOM;
        }
        Slot& slot = slots_[probe(block, hash)];
        slot.block = block;
        slot.size = size;
        ++used_;
        return Recorded::FRESH;
    }

    /// The entry of `block`, kept or not; null when there is none.
    std::size_t* entry(const void* block, std::uint64_t hash) VYN_REQUIRES(lock) {
        if (capacity_ == 0) {
            return nullptr;
        }
        Slot& slot = slots_[probe(block, hash)];
        return slot.block ? &slot.size : nullptr;
    }

    /// Forgets `block` and answers the size it was recorded with; nothing when it is not recorded.
    std::optional<std::size_t> take(const void* block, std::uint64_t hash) VYN_REQUIRES(lock) {
        if (capacity_ == 0) {
            return std::nullopt;
        }
        std::size_t hole = probe(block, hash);
        if (slots_[hole].block == nullptr) {
            return std::nullopt;
        }
        const std::size_t size = slots_[hole].size;
        // Backward shift: every entry after the hole whose probe passed over the hole moves into it.
        const std::size_t mask = capacity_ - 1;
        for (std::size_t next = (hole + 1) & mask; slots_[next].block != nullptr; next = (next + 1) & mask) {
            const std::size_t home = homeOf(hashOf(slots_[next].block));
            if (((next - home) & mask) >= ((next - hole) & mask)) {
                slots_[hole] = slots_[next];
                hole = next;
            }
        }
        slots_[hole] = Slot{};
        --used_;
        return size;
    }

    ShardLock lock;

private:
    struct Slot {
        const void* block = nullptr;
        std::size_t size = 0;
    };
    static constexpr std::size_t kFirstCapacity = 64;

    std::size_t homeOf(std::uint64_t hash) const VYN_REQUIRES(lock) {
        return static_cast<std::size_t>(hash >> 24) & (capacity_ - 1);
    }

    // The slot that holds `block`, or the empty slot where it would go.
    std::size_t probe(const void* block, std::uint64_t hash) const VYN_REQUIRES(lock) {
        const std::size_t mask = capacity_ - 1;
        std::size_t index = homeOf(hash);
        while (slots_[index].block != nullptr && slots_[index].block != block) {
            index = (index + 1) & mask;
        }
        return index;
    }

    [[gnu::noinline]] bool grow() VYN_REQUIRES(lock) {
        const std::size_t capacity = capacity_ == 0 ? kFirstCapacity : capacity_ * 2;
        auto* slots = static_cast<Slot*>(std::calloc(capacity, sizeof(Slot)));
        if (slots == nullptr) {
            return false;
        }
        Slot* const old = slots_;
        const std::size_t oldCapacity = capacity_;
        slots_ = slots;
        capacity_ = capacity;
        for (std::size_t i = 0; i < oldCapacity; ++i) {
            if (old[i].block != nullptr) {
                slots_[probe(old[i].block, hashOf(old[i].block))] = old[i];
            }
        }
        std::free(old);
        return true;
    }

    Slot* slots_ VYN_GUARDED_BY(lock) = nullptr;
    std::size_t capacity_ VYN_GUARDED_BY(lock) = 0;  // zero or a power of two, at least twice used_
    std::size_t used_ VYN_GUARDED_BY(lock) = 0;
};

// The shards live for the whole process and need no destruction: transfers may still run at exit.
static_assert(std::is_trivially_destructible_v<BlockShard>);
constexpr std::size_t kShardCount = 64;  // the top six bits of a hash
constinit std::array<BlockShard, kShardCount> gShards{};

BlockShard& shardOf(std::uint64_t hash) {
    return gShards[hash >> 58];
}

std::atomic<bool> gFirstAllocation{true};

constexpr std::size_t kWipePiece = 2048;

// In pieces of at most 2 KiB, which the C library clears with vector stores; above that it turns to a string
// instruction that costs about one step per byte.
[[gnu::noinline]] void wipeInPieces(unsigned char* bytes, std::size_t size) {
    for (std::size_t done = 0; done < size; done += kWipePiece) {
        explicit_bzero(bytes + done, std::min(kWipePiece, size - done));
    }
}

[[gnu::always_inline]] inline void wipe(void* block, std::size_t size) {
    if (size <= kWipePiece) [[likely]] {
        explicit_bzero(block, size);
    } else {
        wipeInPieces(static_cast<unsigned char*>(block), size);
    }
}

// The callbacks' reports stand apart from them, so that the callbacks themselves stay small enough to be inlined
// into one another and need no stack frame of their own for the logger's stream.
[[gnu::cold, gnu::noinline]] void logStaleEntry(const void* block) {
    VYN_LOG_ERROR(kLogger) << "MemoryMap already has an entry at pointer:" << block;
}

[[gnu::cold, gnu::noinline]] void logMallocFailure(std::size_t size) {
    VYN_LOG_ERROR(kLogger) << "malloc returned NULL for size:" << size;
}

[[gnu::cold, gnu::noinline]] void logCallocFailure(std::size_t count, std::size_t size) {
    VYN_LOG_ERROR(kLogger) << "calloc returned NULL for nmemb:" << count << " size:" << size;
}

// The address of the text, never the text.
[[gnu::cold, gnu::noinline]] void logStrdupFailure(const char* text) {
    VYN_LOG_ERROR(kLogger) << "strdup returned NULL for const char*:" << static_cast<const void*>(text);
}

[[gnu::cold, gnu::noinline]] void logFirstAllocation() {
    VYN_LOG_INFO(kLogger) << "LibCurl Memory Manager is Initialised OK!";
}

// The size classes of the blocks that libcurl is given. Up to the C run time's own limit for its fastest bins each
// class is one of its chunk sizes (16 bytes apart, the last 8 bytes of each chunk usable); above that four classes
// per doubling, up to a largest class beyond which blocks go straight back to the C run time. A block that libcurl
// asks for is allocated at its class's size, so that any later request of the same class fits it.
constexpr std::size_t kSmallLimit = 1032;
constexpr std::size_t kSmallClasses = (kSmallLimit - 24) / 16 + 1;
constexpr int kFirstLargeDoubling = 10;  // the classes of (1 KiB, 2 KiB] come first
constexpr int kLastLargeDoubling = 17;   // and those of (128 KiB, 256 KiB] last
constexpr std::size_t kLargestClass = std::size_t{1} << (kLastLargeDoubling + 1);
constexpr std::size_t kClassCount =
    kSmallClasses + static_cast<std::size_t>(kLastLargeDoubling - kFirstLargeDoubling + 1) * 4;

struct SizeClass {
    std::size_t index;
    std::size_t size;
};

// Only for sizes up to kLargestClass.
constexpr SizeClass classOf(std::size_t size) {
    if (size <= kSmallLimit) {
        const std::size_t chunk = size <= 24 ? 24 : ((size - 8 + 15) & ~std::size_t{15}) + 8;
        return {(chunk - 24) / 16, chunk};
    }
    const int doubling = static_cast<int>(std::bit_width(size - 1)) - 1;  // size lies in (2^doubling, 2^(doubling + 1)]
    const int stepShift = doubling - 2;
    const std::size_t base = std::size_t{1} << doubling;
    const std::size_t steps = (size - base + (std::size_t{1} << stepShift) - 1) >> stepShift;  // 1 to 4
    return {kSmallClasses + static_cast<std::size_t>(doubling - kFirstLargeDoubling) * 4 + steps - 1,
            base + (steps << stepShift)};
}

static_assert(classOf(1).size == 24 && classOf(25).size == 40 && classOf(kSmallLimit).index == kSmallClasses - 1);
static_assert(classOf(kSmallLimit + 1).index == kSmallClasses && classOf(kSmallLimit + 1).size == 1280);
static_assert(classOf(16385).size == 20480 && classOf(65536).size == 65536);
static_assert(classOf(kLargestClass).index == kClassCount - 1 && classOf(kLargestClass).size == kLargestClass);

// Blocks that libcurl released on this thread, already wiped, kept for its next requests of the same class: the
// blocks of a transfer come and go with it, and most of them would otherwise cost the C run time twice again for the
// next one. A block here belongs to nobody: libcurl no longer holds it, and its entry in the table is marked kept. A
// block is all zeros up to its wiped length; past it lie whatever bytes the C run time left there, never libcurl's.
// Only the thread that owns the cache touches it.
class BlockCache {
public:
    /// A kept block of `size`'s class, zero-filled over `size` bytes when `zeroed`; null when there is none.
    void* take(const SizeClass& sizeClass, std::size_t size, bool zeroed) {
        std::uint8_t& count = counts_[sizeClass.index];
        if (count == 0) {
            return nullptr;
        }
        const Kept kept = kept_[sizeClass.index][--count];
        bytes_ -= sizeClass.size;
        if (zeroed && kept.wiped < size) {
            std::memset(static_cast<unsigned char*>(kept.block) + kept.wiped, 0, size - kept.wiped);
        }
        return kept.block;
    }

    bool hasRoomFor(const SizeClass& sizeClass) const {
        return counts_[sizeClass.index] < kPerClass && bytes_ + sizeClass.size <= kMostBytes;
    }

    /// Keeps `block`, allocated at its class's size and wiped over its first `wiped` bytes, where hasRoomFor said
    /// there was room.
    void keep(void* block, const SizeClass& sizeClass, std::size_t wiped) {
        kept_[sizeClass.index][counts_[sizeClass.index]++] = Kept{block, wiped};
        bytes_ += sizeClass.size;
    }

    template <typename Release>
    void releaseAll(Release release) {
        for (std::size_t index = 0; index < kClassCount; ++index) {
            while (counts_[index] > 0) {
                release(kept_[index][--counts_[index]].block);
            }
        }
        bytes_ = 0;
    }

private:
    static constexpr std::uint8_t kPerClass = 8;
    static constexpr std::size_t kMostBytes = std::size_t{256} * 1024;

    struct Kept {
        void* block;
        std::size_t wiped;
    };

    Kept kept_[kClassCount][kPerClass];
    std::uint8_t counts_[kClassCount];
    std::size_t bytes_;
};

static_assert(std::is_trivial_v<BlockCache>);  // a zero-filled allocation is an empty cache

// The thread's cache, made on its first release. The thread's exit releases the cache and its blocks; the thread
// then keeps no more blocks, as it may still release some from the destructors that run after. The main thread's
// cache outlives main with the rest of the process. A single pointer in the initial thread-local block, so that
// reading it costs no call.
[[gnu::tls_model("initial-exec")]] constinit thread_local BlockCache* tCache = nullptr;
[[gnu::tls_model("initial-exec")]] constinit thread_local bool tCacheClosed = false;

// A block of at least `size` bytes for libcurl, zero-filled when `zeroed`: from the thread's cache when it keeps one
// of the size's class, else from the C run time at the class's size.
[[gnu::always_inline]] inline void* obtain(std::size_t size, bool zeroed) {
    if (size > kLargestClass) {
        return zeroed ? std::calloc(1, size) : std::malloc(size);
    }
    const SizeClass sizeClass = classOf(size);
    if (BlockCache* cache = tCache) {
        if (void* block = cache->take(sizeClass, size, zeroed)) {
            return block;
        }
    }
    return zeroed ? std::calloc(1, sizeClass.size) : std::malloc(sizeClass.size);
}

// A block from the thread's cache takes its kept entry back. Any other entry at a new block's address is stale and
// is replaced: the block now lives there with the new size.
[[gnu::always_inline]] inline void record(void* block, std::size_t size) {
    const std::uint64_t hash = hashOf(block);
    BlockShard& shard = shardOf(hash);
    BlockShard::Recorded recorded;
    {
        ShardHold held(shard.lock);
        recorded = shard.record(block, hash, size);
    }
    if (recorded == BlockShard::Recorded::REPLACED) [[unlikely]] {
        logStaleEntry(block);
    }
}

// Removes the entry of `pointer`, kept or not.
inline void forget(const void* pointer) {
    const std::uint64_t hash = hashOf(pointer);
    BlockShard& shard = shardOf(hash);
    ShardHold held(shard.lock);
    shard.take(pointer, hash);
}

void closeCache(void* cache) {
    tCacheClosed = true;
    tCache = nullptr;
    static_cast<BlockCache*>(cache)->releaseAll([](void* block) {
        forget(block);
        std::free(block);
    });
    std::free(cache);
}

[[gnu::cold, gnu::noinline]] BlockCache* openCache() {
    static const std::optional<pthread_key_t> key = [] {
        pthread_key_t made;
        return pthread_key_create(&made, closeCache) == 0 ? std::optional(made) : std::nullopt;
    }();
    if (tCacheClosed || !key) {
        return nullptr;
    }
    auto* cache = static_cast<BlockCache*>(std::calloc(1, sizeof(BlockCache)));
    if (cache != nullptr && pthread_setspecific(*key, cache) != 0) {
        std::free(cache);
        cache = nullptr;
    }
    tCache = cache;
    return cache;
}

inline BlockCache* cacheOfThisThread() {
    BlockCache* cache = tCache;
    if (cache == nullptr && !tCacheClosed) [[unlikely]] {
        cache = openCache();
    }
    return cache;
}

[[gnu::cold, gnu::noinline]] void logUnrecorded(const void* pointer) {
    VYN_LOG_ERROR(kLogger) << "LibCurl gave us a pointer that wasn't in the Memory Map. Can't zero the memory at:"
                           << pointer;
}

// Wipes a block that libcurl releases and hands it to the thread's cache or back to the C run time; false when the
// table does not record it, and it goes back unwiped. A block that a cache already keeps is released twice: it stays
// where it is, as handing it back would give it two owners.
[[gnu::always_inline]] inline bool releaseBlock(void* pointer) {
    BlockCache* const cache = cacheOfThisThread();
    const std::uint64_t hash = hashOf(pointer);
    BlockShard& shard = shardOf(hash);
    enum { HELD, UNRECORDED, KEPT_ALREADY } found;
    std::size_t size = 0;
    SizeClass sizeClass{};
    bool keep = false;
    {
        ShardHold held(shard.lock);
        std::size_t* entry = shard.entry(pointer, hash);
        if (entry != nullptr && (*entry & BlockShard::kKept) == 0) [[likely]] {
            found = HELD;
            size = *entry;
            if (cache != nullptr && size <= kLargestClass) {
                sizeClass = classOf(size);
                keep = cache->hasRoomFor(sizeClass);
            }
            if (keep) {
                *entry = size | BlockShard::kKept;
            } else {
                shard.take(pointer, hash);
            }
        } else {
            found = entry == nullptr ? UNRECORDED : KEPT_ALREADY;
        }
    }
    if (found != HELD) [[unlikely]] {
        if (found == UNRECORDED) {
            std::free(pointer);
        }
        return false;
    }
    wipe(pointer, size);
    if (keep) {
        cache->keep(pointer, sizeClass, size);
    } else {
        std::free(pointer);
    }
    return true;
}

}  // namespace

void* libcurl_malloc_callback(std::size_t size) {
    void* block = obtain(size, false);
    if (block) [[likely]] {
        record(block, size);
    } else {
        logMallocFailure(size);
    }
    if (gFirstAllocation.load(std::memory_order_relaxed) && gFirstAllocation.exchange(false)) [[unlikely]] {
        logFirstAllocation();
    }
    return block;
}

void* libcurl_calloc_callback(std::size_t count, std::size_t size) {
    std::size_t bytes;
    void* block = __builtin_mul_overflow(count, size, &bytes) ? nullptr : obtain(bytes, true);
    if (block) [[likely]] {
        record(block, bytes);
    } else {
        logCallocFailure(count, size);
    }
    return block;
}

char* libcurl_strdup_callback(const char* text) {
    const std::size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(obtain(size, false));
    if (copy) [[likely]] {
        std::memcpy(copy, text, size);
        record(copy, size);
    } else {
        logStrdupFailure(text);
    }
    return copy;
}

void libcurl_free_callback(void* pointer) {
    if (!pointer) {
        return;
    }
    if (!releaseBlock(pointer)) [[unlikely]] {
        logUnrecorded(pointer);
    }
}

void* libcurl_realloc_callback(void* pointer, std::size_t size) {
    if (!pointer) {
        return libcurl_malloc_callback(size);
    }
    const auto recorded = memory::recordedSize(pointer);
    if (!recorded) {
        logUnrecorded(pointer);
    }
    void* block = obtain(size, false);
    if (!block) {
        logMallocFailure(size);
        return nullptr;
    }
    record(block, size);
    // An unrecorded block still keeps its contents: the allocator knows how large it is.
    const std::size_t oldSize = recorded ? *recorded : malloc_usable_size(pointer);
    std::memcpy(block, pointer, std::min(oldSize, size));
    releaseBlock(pointer);
    return block;
}

namespace memory {

std::optional<std::size_t> recordedSize(const void* pointer) {
    const std::uint64_t hash = hashOf(pointer);
    BlockShard& shard = shardOf(hash);
    ShardHold held(shard.lock);
    const std::size_t* size = shard.entry(pointer, hash);
    return size && (*size & BlockShard::kKept) == 0 ? std::optional<std::size_t>(*size) : std::nullopt;
}

}  // namespace memory
}  // namespace vyn::netutils
