// A small LV2 host for the plugin's tests and benchmark, on lilv: it loads
// the bundles on LV2_PATH as hosts do, makes one plugin at a sample rate,
// finds its ports by their classes (the MIDI input, the audio outputs, the
// latency) and runs it block by block with MIDI events at frames.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace zelvanor::test {

// An event of the input sequence: a MIDI message, or (midi false) an atom
// of another type, which the plugin should pass over.
struct HostEvent {
  int64_t frame = 0;
  std::vector<uint8_t> bytes;
  bool midi = true;
};

class Lv2Host {
 public:
  // The plugin `uri` on LV2_PATH, made at `rate` and activated; Error()
  // says what failed.
  Lv2Host(const std::string& uri, double rate);
  ~Lv2Host();
  Lv2Host(const Lv2Host&) = delete;
  Lv2Host& operator=(const Lv2Host&) = delete;

  bool Ok() const { return error_.empty(); }
  const std::string& Error() const { return error_; }

  // Sets the control input with lv2:symbol `symbol` (false when none).
  bool Set(const std::string& symbol, float value);

  // The input sequence of `events` (frames as given, in the order given),
  // as 64-bit words: the atom header, then the sequence's body.
  std::vector<uint64_t> Sequence(std::span<const HostEvent> events);
  // Runs one block of `frames` frames with `sequence` on the MIDI input,
  // appending the outputs to left and right (either may be null).
  void RunSequence(uint32_t frames, std::vector<uint64_t>& sequence, std::vector<float>* left,
                   std::vector<float>* right);
  void Run(uint32_t frames, std::span<const HostEvent> events, std::vector<float>* left,
           std::vector<float>* right);
  // The latency port's value after the last run.
  float Latency() const { return latency_; }
  // Deactivates and activates the plugin again.
  void Restart();

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::string error_;
  float latency_ = -1;
};

// Runs `frames` frames through `host` in blocks of `block`, with `events`
// (frames from the start) each given to the block it falls in; the outputs
// in left and right.
void RunInBlocks(Lv2Host& host, int64_t frames, int64_t block, std::span<const HostEvent> events,
                 std::vector<float>& left, std::vector<float>& right);

}  // namespace zelvanor::test
