/*
 * Each allocating entry point hands its return address to count, then takes memory straight from
 * the C library. Callers zero the totals and raise the flag around the span they measure; frees go
 * uncounted.
 */
#include "alloc_count.h"

#include <cstddef>
#include <new>

bool counting_allocations;
int64_t allocations_all;
int64_t allocations_own;

extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void __libc_free(void *);
extern char __executable_start, etext;
}

namespace {

void count(const void *caller) {
  if (!counting_allocations)
    return;
  ++allocations_all;
  // A call from a shared library returns outside this range, so it adds to allocations_all alone.
  if (caller >= &__executable_start && caller < &etext)
    ++allocations_own;
}

} // namespace

// These replace the C library's allocator entry points for the whole
// process, shared libraries included, and forward to it.
extern "C" void *malloc(size_t n) {
  count(__builtin_return_address(0));
  return __libc_malloc(n);
}

extern "C" void *calloc(size_t n, size_t size) {
  count(__builtin_return_address(0));
  return __libc_calloc(n, size);
}

extern "C" void *realloc(void *p, size_t n) {
  // Counts as one allocation even if the block is resized in place.
  count(__builtin_return_address(0));
  return __libc_realloc(p, n);
}

extern "C" void free(void *p) { __libc_free(p); }

void *operator new(size_t n) {
  count(__builtin_return_address(0));
  // Going through malloc would count this request twice. Zero becomes one byte because malloc(0)
  // may return null, which would throw here.
  if (void *p = __libc_malloc(n ? n : 1))
    return p;
  throw std::bad_alloc();
}

void *operator new[](size_t n) {
  count(__builtin_return_address(0));
  if (void *p = __libc_malloc(n ? n : 1))
    return p;
  throw std::bad_alloc();
}

void operator delete(void *p) noexcept { __libc_free(p); }
void operator delete[](void *p) noexcept { __libc_free(p); }
void operator delete(void *p, size_t) noexcept { __libc_free(p); }
void operator delete[](void *p, size_t) noexcept { __libc_free(p); }
