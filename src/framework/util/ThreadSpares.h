#pragma once

#include <cstddef>
#include <new>
#include <optional>

#include <pthread.h>

namespace vyn {

/// Freed blocks of one size, kept on the thread that freed them for the next objects of that size made on it. For
/// objects that one thread makes and lets go of every time round, such as a synchronous request's data and the lists
/// of its responses: a block from the thread's spares costs neither a lock nor the allocator's checks. A block
/// freed on another thread stays there, and at most `Most` wait on a thread; the thread's exit frees them.
///
/// Only memory is kept: whatever the block held was destroyed before it was freed. Each thread has its own spares,
/// and nothing is locked.
template <std::size_t Size, unsigned Most>
class ThreadSpares {
public:
    static void* take() {
        if (count_ > 0) {
            return spares_[--count_];
        }
        return ::operator new(Size);
    }

    static void give(void* block) noexcept {
        if (count_ < Most && !closed_ && (watched_ || watch())) {
            spares_[count_++] = block;
            return;
        }
        ::operator delete(block);
    }

private:
    static void close(void* /*marker*/) {
        closed_ = true;
        while (count_ > 0) {
            ::operator delete(spares_[--count_]);
        }
    }

    /// Makes the thread's exit free its spares; false when it cannot, and the thread then keeps none.
    [[gnu::cold, gnu::noinline]] static bool watch() {
        static const std::optional<pthread_key_t> key = [] {
            pthread_key_t made;
            return pthread_key_create(&made, close) == 0 ? std::optional(made) : std::nullopt;
        }();
        // Any value but null has the key's destructor called at the thread's exit.
        static char marker = 0;
        if (!key || pthread_setspecific(*key, &marker) != 0) {
            closed_ = true;
            return false;
        }
        watched_ = true;
        return true;
    }

    // Single words in the initial thread-local block, so that reading them costs no call. Once the thread's exit
    // has freed the spares, whatever its later destructors free goes straight back.
    [[gnu::tls_model("initial-exec")]] static inline constinit thread_local void* spares_[Most] = {};
    [[gnu::tls_model("initial-exec")]] static inline constinit thread_local unsigned count_ = 0;
    [[gnu::tls_model("initial-exec")]] static inline constinit thread_local bool closed_ = false;
    [[gnu::tls_model("initial-exec")]] static inline constinit thread_local bool watched_ = false;
};

/// An allocator that draws single objects from the thread's spares of their size, for std::allocate_shared.
template <typename T, unsigned Most = 2>
struct ThreadSpareAllocator {
    using value_type = T;
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

    template <typename U>
    struct rebind {
        using other = ThreadSpareAllocator<U, Most>;
    };

    ThreadSpareAllocator() noexcept = default;
    template <typename U>
    explicit(false) ThreadSpareAllocator(const ThreadSpareAllocator<U, Most>& /*other*/) noexcept {}

    T* allocate(std::size_t count) {
        if (count != 1) {
            return static_cast<T*>(::operator new(count * sizeof(T)));
        }
        return static_cast<T*>(ThreadSpares<sizeof(T), Most>::take());
    }

    void deallocate(T* object, std::size_t count) noexcept {
        if (count != 1) {
            ::operator delete(object);
            return;
        }
        ThreadSpares<sizeof(T), Most>::give(object);
    }

    template <typename U>
    bool operator==(const ThreadSpareAllocator<U, Most>& /*other*/) const noexcept {
        return true;
    }
};

}  // namespace vyn
