#include "netutils/init/LibCurlMemoryManager.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>

#include <malloc.h>
#include <openssl/crypto.h>

#include "platform/logger/Log.h"
#include "vyn/framework/Mutex.h"
#include "vyn/netutils/GlobalInit.h"

namespace vyn::netutils {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.netutils");

// Every block that libcurl holds, with the size it asked for. Never destroyed: transfers may still run at exit.
struct MemoryMap {
    Mutex mutex;
    std::map<const void*, std::size_t> blocks VYN_GUARDED_BY(mutex);
};

MemoryMap& memoryMap() {
    static auto* map = new MemoryMap;
    return *map;
}

std::atomic<bool> gFirstAllocation{true};

void wipe(void* block, std::size_t size) {
    if (size > 0) {
        OPENSSL_cleanse(block, size);
    }
}

// A stale entry at a new block's address is replaced: the block now lives there with the new size.
void recordLocked(MemoryMap& map, void* block, std::size_t size) VYN_REQUIRES(map.mutex) {
    auto [entry, inserted] = map.blocks.try_emplace(block, size);
    if (!inserted) {
        VYN_LOG_ERROR(kLogger) << "MemoryMap already has an entry at pointer:" << block;
        entry->second = size;
    }
}

void record(void* block, std::size_t size) {
    auto& map = memoryMap();
    ScopedLock lock(map.mutex);
    recordLocked(map, block, size);
}

void logUnrecorded(const void* pointer) {
    VYN_LOG_ERROR(kLogger) << "LibCurl gave us a pointer that wasn't in the Memory Map. Can't zero the memory at:"
                           << pointer;
}

}  // namespace

void* libcurl_malloc_callback(std::size_t size) {
    void* block = std::malloc(size);
    if (block) {
        record(block, size);
    } else {
        VYN_LOG_ERROR(kLogger) << "malloc returned NULL for size:" << size;
    }
    if (gFirstAllocation.exchange(false)) {
        VYN_LOG_INFO(kLogger) << "LibCurl Memory Manager is Initialised OK!";
    }
    return block;
}

void* libcurl_calloc_callback(std::size_t count, std::size_t size) {
    void* block = std::calloc(count, size);
    if (!block) {
        VYN_LOG_ERROR(kLogger) << "calloc returned NULL for nmemb:" << count << " size:" << size;
        return nullptr;
    }
    record(block, count * size);
    return block;
}

char* libcurl_strdup_callback(const char* text) {
    const std::size_t size = std::strlen(text) + 1;
    char* copy = strdup(text);
    if (!copy) {
        VYN_LOG_ERROR(kLogger) << "strdup returned NULL for const char*:" << static_cast<const void*>(text);
        return nullptr;
    }
    record(copy, size);
    return copy;
}

void libcurl_free_callback(void* pointer) {
    if (!pointer) {
        return;
    }
    auto& map = memoryMap();
    ScopedLock lock(map.mutex);
    auto entry = map.blocks.find(pointer);
    if (entry == map.blocks.end()) {
        logUnrecorded(pointer);
        std::free(pointer);
        return;
    }
    wipe(pointer, entry->second);
    std::free(pointer);
    map.blocks.erase(entry);
}

void* libcurl_realloc_callback(void* pointer, std::size_t size) {
    if (!pointer) {
        return libcurl_malloc_callback(size);
    }
    auto& map = memoryMap();
    ScopedLock lock(map.mutex);
    auto entry = map.blocks.find(pointer);
    const bool recorded = entry != map.blocks.end();
    if (!recorded) {
        logUnrecorded(pointer);
    }
    void* block = std::malloc(size);
    if (!block) {
        VYN_LOG_ERROR(kLogger) << "malloc returned NULL for size:" << size;
        return nullptr;
    }
    // An unrecorded block still keeps its contents: the allocator knows how large it is.
    const std::size_t oldSize = recorded ? entry->second : malloc_usable_size(pointer);
    if (recorded) {
        map.blocks.erase(entry);
    }
    recordLocked(map, block, size);
    std::memcpy(block, pointer, std::min(oldSize, size));
    if (recorded) {
        wipe(pointer, oldSize);
    }
    std::free(pointer);
    return block;
}

namespace memory {

std::optional<std::size_t> recordedSize(const void* pointer) {
    auto& map = memoryMap();
    ScopedLock lock(map.mutex);
    auto entry = map.blocks.find(pointer);
    if (entry == map.blocks.end()) {
        return std::nullopt;
    }
    return entry->second;
}

}  // namespace memory
}  // namespace vyn::netutils
