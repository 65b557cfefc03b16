#pragma once

/// Lock annotations that Clang's thread-safety analysis checks (-Wthread-safety); other compilers ignore them.
///
/// A mutex type is a capability, and a scoped holder a scoped capability. A member that a lock guards says so with
/// VYN_GUARDED_BY (the member itself) or VYN_PT_GUARDED_BY (what a pointer member points to); a function that must be
/// called with a lock held says VYN_REQUIRES, and one that takes the lock itself and so must be called without it
/// says VYN_EXCLUDES. Lock orders are VYN_ACQUIRED_BEFORE / VYN_ACQUIRED_AFTER on the mutex members. A try-lock is
/// VYN_TRY_ACQUIRE; a holder built with std::adopt_lock takes over the hold of a successful try.
///
/// The library's locks are of two kinds, both annotated (vyn/framework/Mutex.h and vyn/framework/PlainMutex.h):
/// vyn::Mutex, recursive, for locks whose holder may call code that takes them again, and vyn::PlainMutex, which its
/// holder must not take again, for the locks that a vyn::PlainCondition waits on and those that guard a few
/// instructions. A PlainCondition's predicate runs with the mutex held and says so: a lambda that reads what the
/// mutex guards carries VYN_REQUIRES. The one other lock, the spinning lock of the table of libcurl's memory blocks,
/// is a capability of its own, annotated where it is defined.
///
/// The analysis does not model recursion: a function that the holder of a vyn::Mutex calls and that takes the same
/// lock again carries no VYN_EXCLUDES, and its header says that it may be called with the lock held.
/// VYN_NO_THREAD_SAFETY_ANALYSIS is for the few functions whose locking the analysis cannot follow; each use says why.
///
/// A member that is written once under a lock and then read without it, once an atomic flag has published it, is
/// not guarded by that lock and carries no annotation; its comment says how it is published.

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
