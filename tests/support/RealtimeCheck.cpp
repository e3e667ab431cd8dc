/*
 * Measures the heap allocations and lock calls of one thread by standing in for the functions that
 * make them. Each replacement adds one to a thread-local counter and then forwards to the real
 * function, reached through glibc's __libc_ entry points for memory and through dlsym for locks. A
 * RealtimeCheck copies both counters when it is built and later reports the difference, so no
 * counter is reset and checks can overlap. In a sanitizer build the malloc and lock replacements
 * are left out and operator new alone counts.
 */
#include "support/RealtimeCheck.h"

#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>

// Counting replacements of the allocator entry points and, outside sanitizer builds, of the
// malloc family and the pthread lock calls. The counters are per thread so that the message
// thread or the framework's own threads never disturb a check on the audio thread.

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HANDPAN_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define HANDPAN_SANITIZED 1
#endif
#endif
#ifndef HANDPAN_SANITIZED
#define HANDPAN_SANITIZED 0
#endif

namespace
{
// A constant initial value needs no set-up code at run time, which matters because malloc can be
// called before any constructor of this binary has run.
thread_local std::int64_t allocationCount = 0;
thread_local std::int64_t lockCount = 0;
} // namespace

namespace handpan::test
{
RealtimeCheck::RealtimeCheck() : allocationsAtStart (allocationCount), locksAtStart (lockCount) {}
RealtimeCheck::~RealtimeCheck() = default;
std::int64_t RealtimeCheck::allocations() const
{
    // Reads the counter of the thread that calls it, so the difference has a meaning only on the
    // thread that built the check.
    return allocationCount - allocationsAtStart;
}
std::int64_t RealtimeCheck::locks() const
{
    return lockCount - locksAtStart;
}
bool lockCountingAvailable()
{
    return !HANDPAN_SANITIZED;
}
} // namespace handpan::test

#if !HANDPAN_SANITIZED
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);

    void* malloc (size_t size)
    {
        ++allocationCount;
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        ++allocationCount;
        return __libc_calloc (count, size);
    }

    void* realloc (void* pointer, size_t size)
    {
        ++allocationCount;
        return __libc_realloc (pointer, size);
    }

    // Reports failure through its return value, and *result is written only on success.
    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        ++allocationCount;
        void* p = __libc_memalign (alignment, size);
        if (p == nullptr)
            return 12; // ENOMEM
        *result = p;
        return 0;
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        ++allocationCount;
        return __libc_memalign (alignment, size);
    }
}

namespace
{
template <typename Function>
Function realFunction (const char* name)
{
    // RTLD_NEXT searches the libraries after this binary. A plain lookup could find the
    // replacement itself, which would then call itself without end.
    return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
}

using MutexFn = int (*) (pthread_mutex_t*);
using RwFn = int (*) (pthread_rwlock_t*);
MutexFn realMutexLock = nullptr, realMutexTryLock = nullptr;
RwFn realRdLock = nullptr, realWrLock = nullptr;

// Runs before main. A lock taken by an even earlier constructor finds a null pointer, and the
// replacement then calls this function itself.
__attribute__ ((constructor)) void resolveLockFunctions()
{
    realMutexLock = realFunction<MutexFn> ("pthread_mutex_lock");
    realMutexTryLock = realFunction<MutexFn> ("pthread_mutex_trylock");
    realRdLock = realFunction<RwFn> ("pthread_rwlock_rdlock");
    realWrLock = realFunction<RwFn> ("pthread_rwlock_wrlock");
}
} // namespace

extern "C"
{
    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        ++lockCount;
        if (realMutexLock == nullptr)
            resolveLockFunctions();
        return realMutexLock (mutex);
    }

    int pthread_mutex_trylock (pthread_mutex_t* mutex)
    {
        // The attempt counts whether or not the mutex is obtained.
        ++lockCount;
        if (realMutexTryLock == nullptr)
            resolveLockFunctions();
        return realMutexTryLock (mutex);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* lock)
    {
        ++lockCount;
        if (realRdLock == nullptr)
            resolveLockFunctions();
        return realRdLock (lock);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* lock)
    {
        ++lockCount;
        if (realWrLock == nullptr)
            resolveLockFunctions();
        return realWrLock (lock);
    }
}
#endif

// operator new is counted in every build (sanitizers keep their own malloc underneath).
void* operator new (std::size_t size)
{
    // Outside sanitizer builds the malloc below counts too, so one new adds two. Compare with zero
    // or a lower bound, not an exact number.
    ++allocationCount;
    // A request for zero bytes must still give a distinct non-null pointer, hence one byte.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    // Counted by the operator it forwards to, so no increment here.
    return operator new (size);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    ++allocationCount;
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new (size, tag);
}
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}
