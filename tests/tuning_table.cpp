// Prints what tuning makes of every string and fret, as exact bit patterns:
// the numbers that come from the maths library's log and pow. Built for
// this machine and for Windows, the two tables must be equal.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "synth/strings.h"

namespace {

uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

}  // namespace

int main() {
  using namespace zelvanor;
  StringBank bank;
  InitStrings(bank);
  std::printf("InvLn2 %08" PRIX32 "\n", Bits(bank.InvLn2));
  for (int s = 1; s <= kStringCount; ++s) {
    for (int fret = 0; fret <= 255; ++fret) {
      SetFret(bank, s, fret);
      const GuitarString& g = bank.Strings[s];
      std::printf("%d %3d %4" PRId32 " %08" PRIX32 " %08" PRIX32 " %08" PRIX32 "\n", s, fret,
                  FretSemitones(s, fret, bank.InvLn2), Bits(g.Tension), Bits(g.Damp), Bits(g.Keep));
    }
  }
  return 0;
}
