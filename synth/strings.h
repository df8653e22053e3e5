// The bank of six simulated strings: set-up, tuning and the controls the
// render loop uses between two simulation steps.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace zelvanor {

struct GuitarString {
  int32_t Length = 0;       // segments; points 0 (bridge end) to Length (far end)
  int32_t OpenNote = 0;     // semitones
  int32_t Fret = 0;         // 0 open, n semitones up, 255 muted
  int32_t HarmonicPos = 0;  // touched point, 0 for none
  float Tension = 0;        // wave coefficient, stable up to 2
  float Keep = 0;           // own weight in the velocity smoothing
  float Damp = 0;           // neighbour weight in the velocity smoothing
  std::vector<float> Y;     // displacement, indexed 0..Length
  std::vector<float> V;     // velocity, indexed 0..Length
};

constexpr int kStringCount = 6;
constexpr int kMuteFret = 255;
constexpr float kMaxStableTension = 2.0f;

// Sizes and open notes of strings 1 (highest) to 6 (lowest).
constexpr std::array<int32_t, kStringCount + 1> kStringLength = {0, 24, 24, 36, 60, 96, 96};
constexpr std::array<int32_t, kStringCount + 1> kOpenNote = {0, 36, 31, 27, 22, 17, 12};

struct StringBank {
  // Indexed 1 to 6 like the strings on the instrument; slot 0 is unused.
  std::array<GuitarString, kStringCount + 1> Strings;
  float Bridge = 0;  // shared bridge displacement that point 0 of each string follows
  float InvLn2 = 0;
};

void InitStrings(StringBank& bank);
void SetFret(StringBank& bank, int32_t s, int32_t f);
void SetHarmonic(StringBank& bank, int32_t s, int32_t h);
float GetTension(const StringBank& bank, int32_t s);
void SetTension(StringBank& bank, int32_t s, float t);

// The stored value of 1/ln 2 that tuning uses.
float StoredInvLn2();

// Whole semitones above a 60-segment string with the base coefficient that
// `fret` gives on string `s` (a mute tunes like the open string). Shared by
// tuning and by score checks so both agree on what a fret does.
int32_t FretSemitones(int32_t s, int32_t fret, float invLn2);

// The Tension that a given semitone count tunes to.
float TensionForSemitones(int32_t e);

// The Tension of string s on `fret` bent by `cents`: a factor r on the
// tension moves the pitch by 6 log2(r) semitones. Unbent, exactly the
// fret's own.
float BentTension(int32_t s, int32_t fret, int32_t cents, float invLn2);

// Whether `fret` on string s tunes it within the step's stability limit.
bool FretIsStable(int32_t s, int32_t fret, float invLn2);

// Whether `fret` on string s bent by `cents` stays within that limit too.
bool BendIsStable(int32_t s, int32_t fret, int32_t cents, float invLn2);

// How far string s on `fret` bends up and stays stable, in cents, up to
// `most`; 0 when even the fret alone is not stable.
int32_t HighestStableBend(int32_t s, int32_t fret, int32_t most, float invLn2);

// The highest fret that string s takes and stays stable; every fret up to
// it is stable too, as a higher fret only tightens the string.
int32_t HighestStableFret(int32_t s, float invLn2);

}  // namespace zelvanor
