#pragma once

#include <cstddef>
#include <new>

#include "vyn/framework/PlainMutex.h"

namespace vyn {

/// Freed blocks of one size, kept for the next objects of that size. The blocks that are made on one thread and freed
/// on another (a request's data, a task handed to a pool), and those too large for the allocator's per-thread cache,
/// are carved anew from its arena every time and merged back into it when freed; a block from the shelf costs a
/// lock. The allocator's cache of the thread that makes them is left alone, so other blocks of their size stay cheap.
///
/// At most `kMost` blocks wait on the shelf, which lasts as long as the process. Safe on any thread.
template <std::size_t Size>
class BlockShelf {
public:
    static constexpr std::size_t kMost = 256;

    static BlockShelf& get() {
        static auto* const shelf = new BlockShelf;
        return *shelf;
    }

    void* take() {
        {
            PlainLock lock(mutex_);
            if (Free* const block = top_) {
                top_ = block->next;
                --count_;
                return block;
            }
        }
        return ::operator new(Size);
    }

    void give(void* block) noexcept {
        {
            PlainLock lock(mutex_);
            if (count_ < kMost) {
                top_ = new (block) Free{top_};
                ++count_;
                return;
            }
        }
        ::operator delete(block);
    }

private:
    struct Free {
        Free* next;
    };
    static_assert(Size >= sizeof(Free));

    BlockShelf() = default;

    PlainMutex mutex_;
    Free* top_ VYN_GUARDED_BY(mutex_) = nullptr;
    std::size_t count_ VYN_GUARDED_BY(mutex_) = 0;
};

/// An allocator that draws single objects from the shelf of their size, for std::allocate_shared.
template <typename T>
struct ShelfAllocator {
    using value_type = T;
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

    ShelfAllocator() noexcept = default;
    template <typename U>
    explicit(false) ShelfAllocator(const ShelfAllocator<U>& /*other*/) noexcept {}

    T* allocate(std::size_t count) {
        if (count != 1) {
            return static_cast<T*>(::operator new(count * sizeof(T)));
        }
        return static_cast<T*>(BlockShelf<sizeof(T)>::get().take());
    }

    void deallocate(T* object, std::size_t count) noexcept {
        if (count != 1) {
            ::operator delete(object);
            return;
        }
        BlockShelf<sizeof(T)>::get().give(object);
    }

    template <typename U>
    bool operator==(const ShelfAllocator<U>& /*other*/) const noexcept {
        return true;
    }
};

}  // namespace vyn
