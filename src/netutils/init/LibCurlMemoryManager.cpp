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
#include <sys/mman.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/logger/Log.h"
#include "vyn/netutils/GlobalInit.h"

namespace vyn::netutils {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.netutils");

// Every block that libcurl is given starts 16 bytes into an allocation of the C run time, behind a header that
// says how large libcurl asked it to be and whether libcurl holds it. A header is read only at an address that the
// marks below say is one of our blocks, so a pointer from elsewhere is never read before.
constexpr std::size_t kHeaderSize = 16;

// What a header's state says: the block is libcurl's, or a thread keeps it wiped for libcurl's next requests (see
// BlockCache) and nobody holds it.
constexpr std::uint32_t kHeld = 0x48454c44;
constexpr std::uint32_t kKept = 0x4b455054;
constexpr std::uint32_t kNoClass = ~std::uint32_t{0};

struct alignas(kHeaderSize) Header {
    std::size_t size;         // asked for while held; the length wiped while kept
    std::uint32_t state;      // kHeld or kKept
    std::uint32_t sizeClass;  // the block's class, or kNoClass for one too large to be kept
};
static_assert(sizeof(Header) == kHeaderSize);

inline Header& headerOf(void* block) {
    return *(static_cast<Header*>(block) - 1);
}

inline const Header& headerOf(const void* block) {
    return *(static_cast<const Header*>(block) - 1);
}

// One bit for each 16 bytes of the address space, set while a block of ours starts there: libcurl holds it or a
// thread keeps it. The bits lie in leaves of 1 GiB of addresses each, mapped on first use and kept for the life of
// the process; the kernel backs only the pages of a leaf that are written, a page for each 512 KiB of the heap that
// holds blocks. The bits are read and written without a lock, each word with atomic operations, as neighbouring
// blocks of other threads share it.
class BlockMarks {
public:
    enum class Marked { FRESH, ALREADY, NO_ROOM };

    bool isMarked(const void* block) const {
        const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(block);
        // Beyond the leaves, or not where a block can start.
        constexpr std::uintptr_t kNoBlockBits = ~((kLeafCount << kLeafShift) - 1) | (kHeaderSize - 1);
        if ((address & kNoBlockBits) != 0) [[unlikely]] {
            return false;
        }
        std::uint64_t* const leaf = leaves_[address >> kLeafShift].load(std::memory_order_acquire);
        if (leaf == nullptr) [[unlikely]] {
            return false;
        }
        const std::uint64_t word = std::atomic_ref(leaf[wordOf(address)]).load(std::memory_order_relaxed);
        return (word >> bitOf(address) & 1) != 0;
    }

    /// Marks `block`: ALREADY when it was marked before, which only a block of ours released behind our back leaves;
    /// NO_ROOM when there was no memory for its leaf, or the address lies beyond the leaves.
    Marked mark(const void* block) {
        const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(block);
        std::uint64_t* const leaf = leafFor(address);
        if (leaf == nullptr) [[unlikely]] {
            return Marked::NO_ROOM;
        }
        const std::uint64_t bit = std::uint64_t{1} << bitOf(address);
        const std::uint64_t before = std::atomic_ref(leaf[wordOf(address)]).fetch_or(bit, std::memory_order_relaxed);
        return (before & bit) != 0 ? Marked::ALREADY : Marked::FRESH;
    }

    /// Only for a marked block, whose leaf therefore exists.
    void unmark(const void* block) {
        const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(block);
        std::uint64_t* const leaf = leaves_[address >> kLeafShift].load(std::memory_order_acquire);
        std::atomic_ref(leaf[wordOf(address)])
            .fetch_and(~(std::uint64_t{1} << bitOf(address)), std::memory_order_relaxed);
    }

private:
    static constexpr int kLeafShift = 30;
    static constexpr std::uintptr_t kLeafCount = std::uintptr_t{1} << (48 - kLeafShift);  // a 48-bit address space
    static constexpr std::size_t kLeafWords = (std::size_t{1} << kLeafShift) / kHeaderSize / 64;

    static std::size_t wordOf(std::uintptr_t address) {
        return static_cast<std::size_t>(address >> 10) & (kLeafWords - 1);
    }
    static unsigned bitOf(std::uintptr_t address) { return static_cast<unsigned>(address >> 4) & 63; }

    std::uint64_t* leafFor(std::uintptr_t address) {
        const std::uintptr_t leafIndex = address >> kLeafShift;
        if (leafIndex >= kLeafCount) [[unlikely]] {
            return nullptr;
        }
        std::uint64_t* const leaf = leaves_[leafIndex].load(std::memory_order_acquire);
        return leaf != nullptr ? leaf : makeLeaf(leafIndex);
    }

    [[gnu::cold, gnu::noinline]] std::uint64_t* makeLeaf(std::uintptr_t leafIndex) {
        constexpr std::size_t kBytes = kLeafWords * sizeof(std::uint64_t);
        void* mapped =
            mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (mapped == MAP_FAILED) {
            return nullptr;
        }
        auto* made = static_cast<std::uint64_t*>(mapped);
        std::uint64_t* expected = nullptr;
        // Another thread may have mapped the same leaf meanwhile: the first one stays.
        if (!leaves_[leafIndex].compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
            munmap(mapped, kBytes);
            return expected;
        }
        return made;
    }

    std::atomic<std::uint64_t*> leaves_[kLeafCount];
};

// The marks live for the whole process and need no destruction: transfers may still run at exit.
static_assert(std::is_trivially_destructible_v<BlockMarks>);
constinit BlockMarks gMarks{};

std::atomic<bool> gFirstAllocation{true};

// Wipes `size` bytes, where no later read may undo the stores: the block is released or kept right after.
void wipeWithLibrary(void* block, std::size_t size) {
    explicit_bzero(block, size);
}

#if defined(__x86_64__)
// Blocks of at least this size are wiped out of line, by the C library.
constexpr std::size_t kWideWipe = 512;

// Most blocks are a few dozen bytes: 16-byte stores, two at a time and the last two reaching back from the end, clear
// them in line in fewer steps than a call into the C library takes to choose its way. Shorter blocks take two
// overlapping stores of the widest width that fits.
[[gnu::always_inline]] inline void wipeSmall(void* block, std::size_t size) {
    auto* bytes = static_cast<unsigned char*>(block);
    __m128i zero = _mm_setzero_si128();
    // Hidden from the optimiser, which would turn the stores back into a call of the C library.
    asm("" : "+x"(zero));
    constexpr std::size_t kStore = sizeof(__m128i);
    unsigned char* const end = bytes + size;
    if (size > 2 * kStore) [[likely]] {
        for (unsigned char* at = bytes; at < end - 2 * kStore; at += 2 * kStore) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at), zero);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at + kStore), zero);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(end - 2 * kStore), zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(end - kStore), zero);
    } else if (size >= kStore) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(end - kStore), zero);
    } else if (size >= sizeof(std::uint64_t)) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes), zero);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(end - sizeof(std::uint64_t)), zero);
    } else if (size >= sizeof(std::uint32_t)) {
        const auto none = static_cast<std::uint32_t>(_mm_cvtsi128_si32(zero));
        std::memcpy(bytes, &none, sizeof(none));
        std::memcpy(end - sizeof(none), &none, sizeof(none));
    } else if (size > 0) {
        // One to three bytes: the first, the middle and the last cover them.
        const auto none = static_cast<unsigned char>(_mm_cvtsi128_si32(zero));
        bytes[0] = none;
        bytes[size / 2] = none;
        end[-1] = none;
    }
    asm volatile("" : : "r"(block) : "memory");
}

// Above 2 KiB the C library clears with a string instruction, which an instruction count charges a step a byte
// although it runs at memory speed; in pieces of 2 KiB it takes its vector loop, which is as fast and is counted as
// it runs. A transfer's 16 KiB buffers are the large blocks it releases.
[[gnu::noinline]] void wipeLarge(void* block, std::size_t size) {
    constexpr std::size_t kPiece = 2048;
    auto* bytes = static_cast<unsigned char*>(block);
    for (; size > kPiece; bytes += kPiece, size -= kPiece) {
        wipeWithLibrary(bytes, kPiece);
    }
    wipeWithLibrary(bytes, size);
}

[[gnu::always_inline]] inline void wipe(void* block, std::size_t size) {
    if (size < kWideWipe) [[likely]] {
        wipeSmall(block, size);
    } else {
        wipeLarge(block, size);
    }
}
#else
inline void wipe(void* block, std::size_t size) {
    wipeWithLibrary(block, size);
}
#endif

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

[[gnu::cold, gnu::noinline]] void logUnrecorded(const void* pointer) {
    VYN_LOG_ERROR(kLogger) << "LibCurl gave us a pointer that wasn't in the Memory Map. Can't zero the memory at:"
                           << pointer;
}

// The size classes of the blocks that libcurl is given. Up to the C run time's own limit for its fastest bins each
// class, with the header in front, is one of its chunk sizes (16 bytes apart, the last 8 bytes of each chunk usable);
// above that four classes per doubling, up to a largest class beyond which blocks go straight back to the C run
// time. A block that libcurl asks for is allocated at its class's size, so that any later request of the same class
// fits it.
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
static_assert(kClassCount < kNoClass);

constexpr std::size_t classSize(std::size_t index) {
    if (index < kSmallClasses) {
        return 24 + index * 16;
    }
    const std::size_t large = index - kSmallClasses;
    const int doubling = kFirstLargeDoubling + static_cast<int>(large / 4);
    return (std::size_t{1} << doubling) + ((large % 4 + 1) << (doubling - 2));
}

static_assert(classSize(classOf(1040).index) == classOf(1040).size);
static_assert(classSize(classOf(100000).index) == classOf(100000).size);
static_assert(classSize(kClassCount - 1) == kLargestClass);

constexpr auto kClassSizes = [] {
    std::array<std::uint32_t, kClassCount> sizes{};
    for (std::size_t index = 0; index < kClassCount; ++index) {
        sizes[index] = static_cast<std::uint32_t>(classSize(index));
    }
    return sizes;
}();

// Blocks that libcurl released on this thread, already wiped, kept for its next requests of the same class: the
// blocks of a transfer come and go with it, and most of them would otherwise cost the C run time twice again for the
// next one. A block here belongs to nobody: libcurl no longer holds it, and its header says kept and how far it was
// wiped. A block is all zeros up to its wiped length; past it lie whatever bytes the C run time left there, never
// libcurl's. Only the thread that owns the cache touches it.
class BlockCache {
public:
    /// A kept block of the class; null when there is none.
    void* take(std::size_t classIndex) {
        std::uint8_t& count = counts_[classIndex];
        if (count == 0) {
            return nullptr;
        }
        bytes_ -= kClassSizes[classIndex];
        return kept_[classIndex][--count];
    }

    /// Keeps `block`, allocated at its class's size, wiped and marked kept in its header, when there is room.
    bool keep(void* block, std::size_t classIndex) {
        std::uint8_t& count = counts_[classIndex];
        const std::size_t bytes = bytes_ + kClassSizes[classIndex];
        if (count == kPerClass || bytes > kMostBytes) {
            return false;
        }
        kept_[classIndex][count++] = block;
        bytes_ = bytes;
        return true;
    }

    template <typename Release>
    void releaseAll(Release release) {
        for (std::size_t index = 0; index < kClassCount; ++index) {
            while (counts_[index] > 0) {
                release(kept_[index][--counts_[index]]);
            }
        }
        bytes_ = 0;
    }

private:
    static constexpr std::uint8_t kPerClass = 16;
    static constexpr std::size_t kMostBytes = std::size_t{256} * 1024;

    void* kept_[kClassCount][kPerClass];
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

// Hands a block of the C run time's back to it; the block is ours no more.
void giveBack(void* block) {
    gMarks.unmark(block);
    std::free(&headerOf(block));
}

void closeCache(void* cache) {
    tCacheClosed = true;
    tCache = nullptr;
    static_cast<BlockCache*>(cache)->releaseAll(giveBack);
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

// A block of the C run time's, from `allocation` on, becomes libcurl's. Without memory for its mark the block is
// handed out as it came, unrecorded: it is later released unwiped, as any block that is not ours.
[[gnu::noinline]] void* adopt(void* allocation, std::size_t size, std::uint32_t sizeClass) {
    if (allocation == nullptr) {
        return nullptr;
    }
    void* const block = static_cast<unsigned char*>(allocation) + kHeaderSize;
    const BlockMarks::Marked marked = gMarks.mark(block);
    if (marked == BlockMarks::Marked::NO_ROOM) [[unlikely]] {
        return allocation;
    }
    if (marked == BlockMarks::Marked::ALREADY) [[unlikely]] {
        logStaleEntry(block);
    }
    headerOf(block) = Header{size, kHeld, sizeClass};
    return block;
}

// Out of the callbacks' line, so that a block from the thread's cache costs them no saved registers.
[[gnu::noinline]] void* allocate(std::size_t size, std::size_t bytes, std::uint32_t sizeClass, bool zeroed) {
    return adopt(zeroed ? std::calloc(1, bytes + kHeaderSize) : std::malloc(bytes + kHeaderSize), size, sizeClass);
}

// A kept block is all zeros only as far as it was wiped.
[[gnu::noinline]] void zeroPastWiped(void* block, std::size_t wiped, std::size_t size) {
    std::memset(static_cast<unsigned char*>(block) + wiped, 0, size - wiped);
}

// A block of at least `size` bytes for libcurl, zero-filled when `zeroed`: from the thread's cache when it keeps one
// of the size's class, else from the C run time at the class's size.
[[gnu::always_inline]] inline void* obtain(std::size_t size, bool zeroed) {
    if (size > kLargestClass) [[unlikely]] {
        return size > SIZE_MAX - kHeaderSize ? nullptr : allocate(size, size, kNoClass, zeroed);
    }
    const SizeClass sizeClass = classOf(size);
    BlockCache* const cache = tCache;
    void* const block = cache != nullptr ? cache->take(sizeClass.index) : nullptr;
    if (block == nullptr) [[unlikely]] {
        return allocate(size, sizeClass.size, static_cast<std::uint32_t>(sizeClass.index), zeroed);
    }
    Header& header = headerOf(block);
    if (zeroed && header.size < size) {
        zeroPastWiped(block, header.size, size);
    }
    header.size = size;
    header.state = kHeld;
    return block;
}

// The header of a block that libcurl holds; null for any other pointer.
inline const Header* heldHeader(const void* pointer) {
    if (!gMarks.isMarked(pointer)) [[unlikely]] {
        return nullptr;
    }
    const Header& header = headerOf(pointer);
    return header.state == kHeld ? &header : nullptr;
}

// Wipes a block that libcurl releases and hands it to the thread's cache or back to the C run time; false when it is
// not ours, and it goes back unwiped. A block that a cache already keeps is released twice: it stays where it is, as
// handing it back would give it two owners.
[[gnu::always_inline]] inline bool releaseBlock(void* pointer) {
    if (!gMarks.isMarked(pointer)) [[unlikely]] {
        std::free(pointer);
        return false;
    }
    Header& header = headerOf(pointer);
    if (header.state != kHeld) [[unlikely]] {
        return false;
    }
    wipe(pointer, header.size);
    BlockCache* const cache = cacheOfThisThread();
    if (header.sizeClass != kNoClass && cache != nullptr && cache->keep(pointer, header.sizeClass)) [[likely]] {
        header.state = kKept;
    } else {
        giveBack(pointer);
    }
    return true;
}

}  // namespace

void* libcurl_malloc_callback(std::size_t size) {
    void* block = obtain(size, false);
    if (!block) [[unlikely]] {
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
    if (!block) [[unlikely]] {
        logCallocFailure(count, size);
    }
    return block;
}

char* libcurl_strdup_callback(const char* text) {
    const std::size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(obtain(size, false));
    if (copy) [[likely]] {
        std::memcpy(copy, text, size);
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
    const Header* const held = heldHeader(pointer);
    if (!held) {
        logUnrecorded(pointer);
    }
    void* block = obtain(size, false);
    if (!block) {
        logMallocFailure(size);
        return nullptr;
    }
    // A block that is not ours still keeps its contents: the allocator knows how large it is. One of ours that a
    // cache keeps has only zeros to give.
    std::size_t oldSize = 0;
    if (held) {
        oldSize = held->size;
    } else if (!gMarks.isMarked(pointer)) {
        oldSize = malloc_usable_size(pointer);
    }
    std::memcpy(block, pointer, std::min(oldSize, size));
    releaseBlock(pointer);
    return block;
}

namespace memory {

std::optional<std::size_t> recordedSize(const void* pointer) {
    const Header* const header = heldHeader(pointer);
    return header ? std::optional<std::size_t>(header->size) : std::nullopt;
}

}  // namespace memory
}  // namespace vyn::netutils
