/*
 * Replaces the global operator new and delete so that the test program can count allocations.
 * Every form of new goes through Allocate, which adds to a counter while counting is on and takes
 * memory from malloc or, for over-aligned requests, from aligned_alloc. Every form of delete
 * passes the block to free, which accepts blocks from either source. CountAllocations and
 * Allocations expose the flag and the running total to AllocationsDuring in the header.
 */
#include "tests/allocations.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Atomic, since an allocation on any thread reaches these.
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* Allocate(std::size_t size, std::size_t align) noexcept {
  // Each call counts once, before allocating and whether or not it succeeds, so the total counts
  // calls, not bytes.
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
  // malloc(0) may return null, which the throwing forms would turn into bad_alloc.
  if (size == 0) size = 1;
  // aligned_alloc takes a size that is a multiple of the alignment, so the size is rounded up: 100
  // bytes at 64 become 128. Alignments up to max_align_t, including the 0 the plain forms pass,
  // come from malloc, whose blocks already satisfy them.
  return align > alignof(std::max_align_t)
             ? std::aligned_alloc(align, (size + align - 1) / align * align)
             : std::malloc(size);
}

// The throwing forms report failure with std::bad_alloc instead of a null pointer.
void* AllocateOrThrow(std::size_t size, std::size_t align) {
  if (void* p = Allocate(size, align)) return p;
  throw std::bad_alloc();
}

}  // namespace

namespace zelvanor::test {
// Sets the flag that Allocate reads. The total keeps running across calls, so callers take
// differences.
void CountAllocations(bool on) { counting.store(on); }
long Allocations() { return allocations.load(); }
}  // namespace zelvanor::test

// Every form of new and delete, plain and array, nothrow and aligned: one
// family, so that a sanitizer (whose runtime replaces some forms on its
// own) sees each block freed the way it was allocated.
void* operator new(std::size_t size) { return AllocateOrThrow(size, 0); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) {
  return AllocateOrThrow(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
  return AllocateOrThrow(size, static_cast<std::size_t>(a));
}
// The nothrow forms return null on failure instead of throwing.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(a));
}
// Every delete ignores the size and alignment hints, because free releases blocks from malloc and
// aligned_alloc alike.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
