#include "netutils/init/LibCurlMemoryManager.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include <malloc.h>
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

    /// Records `size` at `block`. A stale entry already there takes the new size. Without memory for a larger table
    /// a nearly full one goes on filling; a full one records nothing, and the block is later released unwiped, as
    /// any block it does not know.
    Recorded record(const void* block, std::uint64_t hash, std::size_t size) VYN_REQUIRES(lock) {
        if ((used_ + 1) * 2 > capacity_ && !grow() && used_ + 1 >= capacity_) {
            return Recorded::NO_ROOM;
        }
        Slot& slot = slots_[probe(block, hash)];
        const bool fresh = slot.block == nullptr;
        if (fresh) {
            slot.block = block;
            ++used_;
        }
        slot.size = size;
        return fresh ? Recorded::FRESH : Recorded::REPLACED;
    }

    const std::size_t* find(const void* block, std::uint64_t hash) const VYN_REQUIRES(lock) {
        if (capacity_ == 0) {
            return nullptr;
        }
        const Slot& slot = slots_[probe(block, hash)];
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

// In pieces of at most 2 KiB, which the C library clears with vector stores; above that it turns to a string
// instruction that costs about one step per byte.
void wipe(void* block, std::size_t size) {
    constexpr std::size_t kPiece = 2048;
    auto* bytes = static_cast<unsigned char*>(block);
    for (std::size_t done = 0; done < size; done += kPiece) {
        explicit_bzero(bytes + done, std::min(kPiece, size - done));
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

// A stale entry at a new block's address is replaced: the block now lives there with the new size.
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

// The recorded size of `pointer`, whose entry is removed; nothing when it is not recorded.
inline std::optional<std::size_t> forget(const void* pointer) {
    const std::uint64_t hash = hashOf(pointer);
    BlockShard& shard = shardOf(hash);
    ShardHold held(shard.lock);
    return shard.take(pointer, hash);
}

[[gnu::cold, gnu::noinline]] void logUnrecorded(const void* pointer) {
    VYN_LOG_ERROR(kLogger) << "LibCurl gave us a pointer that wasn't in the Memory Map. Can't zero the memory at:"
                           << pointer;
}

}  // namespace

void* libcurl_malloc_callback(std::size_t size) {
    void* block = std::malloc(size);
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
    void* block = std::calloc(count, size);
    if (!block) [[unlikely]] {
        logCallocFailure(count, size);
        return nullptr;
    }
    record(block, count * size);
    return block;
}

char* libcurl_strdup_callback(const char* text) {
    const std::size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(size));
    if (!copy) [[unlikely]] {
        logStrdupFailure(text);
        return nullptr;
    }
    std::memcpy(copy, text, size);
    record(copy, size);
    return copy;
}

void libcurl_free_callback(void* pointer) {
    if (!pointer) {
        return;
    }
    const auto size = forget(pointer);
    if (!size) [[unlikely]] {
        logUnrecorded(pointer);
    } else {
        wipe(pointer, *size);
    }
    std::free(pointer);
}

void* libcurl_realloc_callback(void* pointer, std::size_t size) {
    if (!pointer) {
        return libcurl_malloc_callback(size);
    }
    const auto recorded = memory::recordedSize(pointer);
    if (!recorded) {
        logUnrecorded(pointer);
    }
    void* block = std::malloc(size);
    if (!block) {
        logMallocFailure(size);
        return nullptr;
    }
    forget(pointer);
    record(block, size);
    // An unrecorded block still keeps its contents: the allocator knows how large it is.
    const std::size_t oldSize = recorded ? *recorded : malloc_usable_size(pointer);
    std::memcpy(block, pointer, std::min(oldSize, size));
    if (recorded) {
        wipe(pointer, oldSize);
    }
    std::free(pointer);
    return block;
}

namespace memory {

std::optional<std::size_t> recordedSize(const void* pointer) {
    const std::uint64_t hash = hashOf(pointer);
    BlockShard& shard = shardOf(hash);
    ShardHold held(shard.lock);
    const std::size_t* size = shard.find(pointer, hash);
    return size ? std::optional<std::size_t>(*size) : std::nullopt;
}

}  // namespace memory
}  // namespace vyn::netutils
