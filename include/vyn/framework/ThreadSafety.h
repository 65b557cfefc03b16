#pragma once

/// Lock annotations that Clang's thread-safety analysis checks (-Wthread-safety); other compilers ignore them.
///
/// A mutex type is a capability, and a scoped holder a scoped capability. A member that a lock guards says so with
/// VYN_GUARDED_BY (the member itself) or VYN_PT_GUARDED_BY (what a pointer member points to); a function that must be
/// called with a lock held says VYN_REQUIRES, and one that takes the lock itself and so must be called without it
/// says VYN_EXCLUDES. Lock orders are VYN_ACQUIRED_BEFORE / VYN_ACQUIRED_AFTER on the mutex members.
///
/// vyn::Mutex is recursive, which the analysis does not model: a function that the holder of a lock calls and that
/// takes the same lock again carries no VYN_EXCLUDES, and its header says that it may be called with the lock held.
/// VYN_NO_THREAD_SAFETY_ANALYSIS is for the few functions whose locking the analysis cannot follow; each use says why.
///
/// The standard library's mutexes carry no annotations, so what they guard goes unchecked. They remain where a
/// standard condition variable waits on them (in the framework's own pools, timers, clock, events and threads, and in
/// a few waits of the edge area) and where a lock is tried without waiting.

#if defined(__clang__)
#define VYN_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define VYN_THREAD_ANNOTATION(x)
#endif

#define VYN_CAPABILITY(x) VYN_THREAD_ANNOTATION(capability(x))
#define VYN_SCOPED_CAPABILITY VYN_THREAD_ANNOTATION(scoped_lockable)
#define VYN_GUARDED_BY(x) VYN_THREAD_ANNOTATION(guarded_by(x))
#define VYN_PT_GUARDED_BY(x) VYN_THREAD_ANNOTATION(pt_guarded_by(x))
#define VYN_ACQUIRED_BEFORE(...) VYN_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define VYN_ACQUIRED_AFTER(...) VYN_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define VYN_REQUIRES(...) VYN_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define VYN_ACQUIRE(...) VYN_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define VYN_RELEASE(...) VYN_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define VYN_TRY_ACQUIRE(...) VYN_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define VYN_EXCLUDES(...) VYN_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define VYN_ASSERT_CAPABILITY(x) VYN_THREAD_ANNOTATION(assert_capability(x))
#define VYN_RETURN_CAPABILITY(x) VYN_THREAD_ANNOTATION(lock_returned(x))
#define VYN_NO_THREAD_SAFETY_ANALYSIS VYN_THREAD_ANNOTATION(no_thread_safety_analysis)
