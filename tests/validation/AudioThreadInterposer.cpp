/*
 * Puts its own versions of the allocator and blocking lock calls in front of glibc's: while
 * counting is on for the calling thread, each adds to that thread's counters, then forwards.
 * Allocations go straight to the __libc_ functions; locks go through pointers looked up on first
 * use and a helper that tries first, to separate waits from free locks. Flag and counters are
 * thread-local, so counting needs no synchronisation, but Begin and End must both run on the
 * thread being measured.
 */
#include "AudioThreadInterposer.h"

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <ctime>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>

// glibc's own entry points behind the public names; using them (not dlsym) for the
// allocator keeps the replacement usable before anything is initialised.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void __libc_free(void* pointer);
void* __libc_memalign(size_t alignment, size_t size);
void* __libc_valloc(size_t size);
void* __libc_pvalloc(size_t size);
}

namespace {

// Initial-exec TLS of the executable: reading it never allocates, not even on a thread's
// first call.
thread_local bool t_counting = false;
thread_local host::AudioThreadCounts t_counts;

// Counts the request before its outcome is known, so an allocation that fails counts too.
inline void CountAllocation() {
    if (t_counting) t_counts.allocations++;
}
// Releasing null frees nothing, so it does not count.
inline void CountFree(void* pointer) {
    if (t_counting && pointer) t_counts.frees++;
}

// The real lock functions come from the next object after this program (libc). dlsym
// takes glibc's internal loader lock, never the public functions replaced here.
template <typename Function>
Function Next(std::atomic<Function>& cache, const char* name) {
    Function f = cache.load(std::memory_order_acquire);
    if (!f) {
        // RTLD_NEXT skips this program's own definition; a default lookup could find the
        // replacement itself, which would then call itself without end. Two threads may both get
        // here on first use, but they store the same pointer, so neither has to wait for the
        // other.
        f = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
        if (!f) std::abort();
        cache.store(f, std::memory_order_release);
    }
    return f;
}

using MutexFunction = int (*)(pthread_mutex_t*);
using MutexTimedFunction = int (*)(pthread_mutex_t*, const struct timespec*);
using RwlockFunction = int (*)(pthread_rwlock_t*);
using SemFunction = int (*)(sem_t*);
// Zero-initialised before any constructor runs, so a lock taken during static initialisation finds
// null and looks the function up. The try variants are looked up for CountedAcquire but not
// replaced, so a direct call to one is not counted.
std::atomic<MutexFunction> g_mutexLock, g_mutexTrylock;
std::atomic<MutexTimedFunction> g_mutexTimedlock;
std::atomic<RwlockFunction> g_rdlock, g_tryrdlock, g_wrlock, g_trywrlock;
std::atomic<SemFunction> g_semWait, g_semTrywait;

uint64_t Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000000000u + uint64_t(t.tv_nsec);
}

// A counted acquisition first tries without blocking, to tell waits from free locks.
template <typename Lock, typename Try, typename Object>
int CountedAcquire(Lock lock, Try tryLock, Object* object) {
    if (!t_counting) return lock(object);
    t_counts.lockCalls++;
    const int tried = tryLock(object);
    // The try has already taken the lock; locking again would deadlock on an ordinary mutex.
    if (tried == 0) return 0;
    // The pthread calls return their error code, while sem_trywait returns -1 and sets errno,
    // hence the two forms of EAGAIN. After any other error the blocking function gives the caller
    // its result, and no wait is recorded.
    if (tried != EBUSY && tried != EAGAIN && !(tried == -1 && errno == EAGAIN)) return lock(object);
    t_counts.lockWaits++;
    const uint64_t start = Now();
    const int result = lock(object);
    const uint64_t waited = Now() - start;
    // Keeps the longest single wait, not the sum: waits of 200 and then 50 ns leave 200.
    if (waited > t_counts.longestWaitNanoseconds) t_counts.longestWaitNanoseconds = waited;
    return result;
}

// Has no fields: the state is in the thread-locals, so one const object serves all threads.
// Measurements do not nest, since an inner Begin clears the counts and an inner End stops the
// counting.
class InterposingProbeImpl : public host::AudioThreadProbe {
public:
    void Begin() const override {
        t_counts = {};
        t_counting = true;
    }
    host::AudioThreadCounts End() const override {
        t_counting = false;
        return t_counts;
    }
};

// Calls __libc_malloc and not malloc, so one new counts once. Size 0 becomes 1 because operator
// new has to return a non-null pointer, which leaves null to mean failure.
void* AllocateOrThrow(size_t size) {
    CountAllocation();
    void* p = __libc_malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

void* AllocateAlignedOrThrow(size_t size, std::align_val_t alignment) {
    CountAllocation();
    void* p = __libc_memalign(size_t(alignment), size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

void* AllocateNoThrow(size_t size) noexcept {
    CountAllocation();
    return __libc_malloc(size ? size : 1);
}

void* AllocateAlignedNoThrow(size_t size, std::align_val_t alignment) noexcept {
    CountAllocation();
    return __libc_memalign(size_t(alignment), size ? size : 1);
}

// Serves every form of delete below, aligned ones included, because the blocks all come from
// glibc's heap, whose free accepts memalign blocks as well.
void Release(void* p) noexcept {
    CountFree(p);
    __libc_free(p);
}

}  // namespace

namespace validationtest {

const host::AudioThreadProbe& InterposingProbe() {
    static const InterposingProbeImpl probe;
    return probe;
}

}  // namespace validationtest

// ---- the malloc family ------------------------------------------------------------------
extern "C" {

__attribute__((visibility("default"))) void* malloc(size_t size) {
    CountAllocation();
    return __libc_malloc(size);
}

__attribute__((visibility("default"))) void* calloc(size_t count, size_t size) {
    CountAllocation();
    return __libc_calloc(count, size);
}

// Counts one allocation and no free, even when glibc resizes the block in place, so allocations
// and frees need not balance.
__attribute__((visibility("default"))) void* realloc(void* pointer, size_t size) {
    CountAllocation();
    return __libc_realloc(pointer, size);
}

__attribute__((visibility("default"))) void* reallocarray(void* pointer, size_t count, size_t size) {
    size_t bytes;
    // With 64-bit sizes, a count of 2^63 and a size of 2 would wrap to 0. The call then fails with
    // ENOMEM, leaves the old block alone and counts nothing.
    if (__builtin_mul_overflow(count, size, &bytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    CountAllocation();
    return __libc_realloc(pointer, bytes);
}

__attribute__((visibility("default"))) void free(void* pointer) {
    CountFree(pointer);
    __libc_free(pointer);
}

__attribute__((visibility("default"))) void* memalign(size_t alignment, size_t size) {
    CountAllocation();
    return __libc_memalign(alignment, size);
}

__attribute__((visibility("default"))) void* aligned_alloc(size_t alignment, size_t size) {
    CountAllocation();
    return __libc_memalign(alignment, size);
}

__attribute__((visibility("default"))) int posix_memalign(void** out, size_t alignment, size_t size) {
    // A power of two shares no bit with the number below it: 16 & 15 is 0, but 24 & 23 is 16, so
    // 24 is refused. With 8-byte pointers, 4 is refused as too small.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    CountAllocation();
    void* p = __libc_memalign(alignment, size);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}

__attribute__((visibility("default"))) void* valloc(size_t size) {
    CountAllocation();
    return __libc_valloc(size);
}

__attribute__((visibility("default"))) void* pvalloc(size_t size) {
    CountAllocation();
    return __libc_pvalloc(size);
}

// ---- locks ----------------------------------------------------------------------------------

__attribute__((visibility("default"))) int pthread_mutex_lock(pthread_mutex_t* mutex) {
    return CountedAcquire(Next(g_mutexLock, "pthread_mutex_lock"),
                          Next(g_mutexTrylock, "pthread_mutex_trylock"), mutex);
}

__attribute__((visibility("default"))) int pthread_mutex_timedlock(pthread_mutex_t* mutex,
                                                                  const struct timespec* until) {
    const MutexTimedFunction timed = Next(g_mutexTimedlock, "pthread_mutex_timedlock");
    // The lambda carries the deadline, so the timed call fits the one-argument form. The deadline
    // is an absolute time, so the try beforehand does not extend it. A wait that times out still
    // counts as a wait.
    return CountedAcquire([&](pthread_mutex_t* m) { return timed(m, until); },
                          Next(g_mutexTrylock, "pthread_mutex_trylock"), mutex);
}

__attribute__((visibility("default"))) int pthread_rwlock_rdlock(pthread_rwlock_t* lock) {
    return CountedAcquire(Next(g_rdlock, "pthread_rwlock_rdlock"),
                          Next(g_tryrdlock, "pthread_rwlock_tryrdlock"), lock);
}

__attribute__((visibility("default"))) int pthread_rwlock_wrlock(pthread_rwlock_t* lock) {
    return CountedAcquire(Next(g_wrlock, "pthread_rwlock_wrlock"),
                          Next(g_trywrlock, "pthread_rwlock_trywrlock"), lock);
}

__attribute__((visibility("default"))) int sem_wait(sem_t* semaphore) {
    // A semaphore at 0 makes sem_trywait return -1 with EAGAIN, which counts as a wait; above 0,
    // the try takes one unit and the call is done.
    return CountedAcquire(Next(g_semWait, "sem_wait"), Next(g_semTrywait, "sem_trywait"), semaphore);
}

}  // extern "C"

// ---- operator new and delete ----------------------------------------------------------------
__attribute__((visibility("default"))) void* operator new(size_t size) { return AllocateOrThrow(size); }
__attribute__((visibility("default"))) void* operator new[](size_t size) { return AllocateOrThrow(size); }
__attribute__((visibility("default"))) void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return AllocateNoThrow(size);
}
__attribute__((visibility("default"))) void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return AllocateNoThrow(size);
}
__attribute__((visibility("default"))) void* operator new(size_t size, std::align_val_t a) {
    return AllocateAlignedOrThrow(size, a);
}
__attribute__((visibility("default"))) void* operator new[](size_t size, std::align_val_t a) {
    return AllocateAlignedOrThrow(size, a);
}
__attribute__((visibility("default"))) void* operator new(size_t size, std::align_val_t a,
                                                          const std::nothrow_t&) noexcept {
    return AllocateAlignedNoThrow(size, a);
}
__attribute__((visibility("default"))) void* operator new[](size_t size, std::align_val_t a,
                                                            const std::nothrow_t&) noexcept {
    return AllocateAlignedNoThrow(size, a);
}

__attribute__((visibility("default"))) void operator delete(void* p) noexcept { Release(p); }
__attribute__((visibility("default"))) void operator delete[](void* p) noexcept { Release(p); }
// The size is not needed: glibc keeps the size of each block itself.
__attribute__((visibility("default"))) void operator delete(void* p, size_t) noexcept { Release(p); }
__attribute__((visibility("default"))) void operator delete[](void* p, size_t) noexcept { Release(p); }
__attribute__((visibility("default"))) void operator delete(void* p, const std::nothrow_t&) noexcept {
    Release(p);
}
__attribute__((visibility("default"))) void operator delete[](void* p, const std::nothrow_t&) noexcept {
    Release(p);
}
__attribute__((visibility("default"))) void operator delete(void* p, std::align_val_t) noexcept {
    Release(p);
}
__attribute__((visibility("default"))) void operator delete[](void* p, std::align_val_t) noexcept {
    Release(p);
}
__attribute__((visibility("default"))) void operator delete(void* p, size_t, std::align_val_t) noexcept {
    Release(p);
}
__attribute__((visibility("default"))) void operator delete[](void* p, size_t, std::align_val_t) noexcept {
    Release(p);
}
__attribute__((visibility("default"))) void operator delete(void* p, std::align_val_t,
                                                            const std::nothrow_t&) noexcept {
    Release(p);
}
__attribute__((visibility("default"))) void operator delete[](void* p, std::align_val_t,
                                                              const std::nothrow_t&) noexcept {
    Release(p);
}
