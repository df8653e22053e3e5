// The plugin's run allocates nothing, at the model's rate and through the
// converter, in blocks of any size and with any events: this program
// replaces the C library's allocation calls with counting ones (which the
// plugin, lilv and libsamplerate reach, as every library in the process
// does) and counts them around each run. Its own program, as the counting
// takes the whole process; not in the sanitizer build, whose runtime owns
// the allocator.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "tests/lv2_host.h"
#include "tests/support.h"

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

std::atomic<bool> counting{false};
std::atomic<int64_t> allocations{0};

void Count() {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
}

}  // namespace

extern "C" {
void* malloc(size_t size) {
  Count();
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  Count();
  return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
  Count();
  return __libc_realloc(p, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
  Count();
  return __libc_memalign(alignment, size);
}
void* memalign(size_t alignment, size_t size) {
  Count();
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** p, size_t alignment, size_t size) {
  Count();
  *p = __libc_memalign(alignment, size);
  return *p || size == 0 ? 0 : 12;  // ENOMEM
}
}

namespace zelvanor::test {
namespace {

TEST(Lv2PluginRun, AllocatesNothing) {
  ScopedEnv env;
  env.Set("LV2_PATH", ZELVANOR_LV2_PATH);
  // The counter counts: a vector grown while counting is seen.
  counting = true;
  std::vector<int> grown(1000);
  counting = false;
  ASSERT_GT(allocations.load(), 0);
  grown.clear();

  std::mt19937 random(7);
  for (const double rate : {44100.0, 48000.0, 96000.0}) {
    Lv2Host host(ZELVANOR_LV2_URI, rate);
    ASSERT_TRUE(host.Ok()) << host.Error();
    std::vector<uint64_t> empty = host.Sequence({});
    host.RunSequence(100000, empty, nullptr, nullptr);  // the host's buffers at their largest
    for (const uint32_t frames : {0u, 1u, 64u, 1000u, 4096u, 100000u, 17u}) {
      // Notes, a chord, the wheel, the pedal, all notes off, garbage, and
      // events past the block.
      std::vector<HostEvent> events;
      for (int i = 0; i < 40; ++i) {
        const auto frame = static_cast<int64_t>(random() % (frames + 10));
        const auto key = static_cast<uint8_t>(40 + random() % 40);
        const uint8_t kinds[][3] = {{0x90, key, 100}, {0x80, key, 0},    {0xE0, 0, 0x50},
                                    {0xB0, 64, 127},  {0xB0, 64, 0},     {0xB0, 123, 0},
                                    {0x91, key, 60},  {0xF8, 0x90, key}, {0x90, 0x90, 0x90}};
        const auto& kind = kinds[random() % std::size(kinds)];
        events.push_back({frame, {kind[0], kind[1], kind[2]}});
      }
      std::sort(events.begin(), events.end(),
                [](const HostEvent& a, const HostEvent& b) { return a.frame < b.frame; });
      host.Set("pluck_point", static_cast<float>(1 + random() % 15));
      host.Set("let_ring", static_cast<float>(random() % 2));
      host.Set("level", static_cast<float>(random() % 20) - 10.0f);
      std::vector<uint64_t> sequence = host.Sequence(events);
      allocations = 0;
      counting = true;
      host.RunSequence(frames, sequence, nullptr, nullptr);
      counting = false;
      EXPECT_EQ(allocations.load(), 0) << rate << " Hz, " << frames << " frames";
    }
  }
}

}  // namespace
}  // namespace zelvanor::test
