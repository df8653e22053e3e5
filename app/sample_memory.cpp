#include "app/sample_memory.h"

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace zelvanor {

namespace {

// Advice only: a system without transparent huge pages, or one that refuses
// them, gives the same bytes in ordinary pages.
void AdviseLargePages([[maybe_unused]] void* data, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kPage = 4096;
  const auto start = (reinterpret_cast<std::uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kPage - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#endif
}

template <typename Buffer>
void Reserve(Buffer& buffer, int32_t length) {
  buffer.reserve(static_cast<std::size_t>(length));
  AdviseLargePages(buffer.data(), buffer.capacity() * sizeof(buffer[0]));
}

}  // namespace

void ReserveSampleBuffers(SongBuffers& buffers, int32_t length) {
  if (length <= 0) return;
  Reserve(buffers.MonoBuf, length);
  Reserve(buffers.StereoBuf, length);
}

}  // namespace zelvanor
