/*
 * Checks LiveEventOfMidi against a table. Each case pairs a message with the event it should give,
 * or with nothing, and every event is taken at offset 7. The cases cover each kind, channels 1 and
 * 16, the wheel's extremes and centre, and extra trailing bytes. They also cover short messages,
 * status bytes used as data, and messages the parser does not answer.
 */
#include "live/live_event.h"

#include <gtest/gtest.h>

#include <vector>

namespace zelvanor {
namespace {

TEST(LiveEvent, OfMidiMessages) {
  struct Case {
    const char* name;
    std::vector<uint8_t> message;
    std::optional<LiveEvent> want;  // offset 7 in each
  };
  // Sets every field, so the fields the parser leaves alone are expected at their zero defaults.
  // For example, a note-off's velocity is expected as 0 even when its message carries 40.
  const auto event = [](LiveKind kind, uint8_t channel, uint8_t key, uint8_t velocity,
                        int32_t value) {
    LiveEvent e;
    e.offset = 7;
    e.kind = kind;
    e.channel = channel;
    e.key = key;
    e.velocity = velocity;
    e.value = value;
    return std::optional<LiveEvent>(e);
  };
  // The note-off 0x83 is channel 4. Its velocity byte is dropped, and the velocity-0 note-on
  // becomes a note-off without a velocity.
  const std::vector<Case> cases = {
      {"note-on", {0x90, 60, 100}, event(LiveKind::NoteOn, 1, 60, 100, 0)},
      {"note-on, channel 16", {0x9F, 0, 1}, event(LiveKind::NoteOn, 16, 0, 1, 0)},
      {"note-off", {0x83, 61, 40}, event(LiveKind::NoteOff, 4, 61, 0, 0)},
      {"velocity 0 is a note-off", {0x90, 62, 0}, event(LiveKind::NoteOff, 1, 62, 0, 0)},
      {"wheel at rest", {0xE0, 0x00, 0x40}, event(LiveKind::Wheel, 1, 0, 0, 0)},
      {"wheel down", {0xE1, 0x00, 0x00}, event(LiveKind::Wheel, 2, 0, 0, -8192)},
      {"wheel up", {0xE1, 0x7F, 0x7F}, event(LiveKind::Wheel, 2, 0, 0, 8191)},
      {"pedal down", {0xB0, 64, 127}, event(LiveKind::Pedal, 1, 64, 0, 127)},
      {"pedal up", {0xB5, 64, 0}, event(LiveKind::Pedal, 6, 64, 0, 0)},
      {"all sound off", {0xB0, 120, 0}, event(LiveKind::AllNotesOff, 1, 120, 0, 0)},
      {"all notes off", {0xB9, 123, 0}, event(LiveKind::AllNotesOff, 10, 123, 0, 0)},
      {"data entry", {0xB0, 6, 12}, event(LiveKind::Control, 1, 6, 0, 12)},
      {"parameter", {0xB0, 101, 0}, event(LiveKind::Control, 1, 101, 0, 0)},
      {"longer than needed", {0x90, 60, 100, 5}, event(LiveKind::NoteOn, 1, 60, 100, 0)},
      {"empty", {}, std::nullopt},
      {"a data byte first", {0x40, 60, 100}, std::nullopt},
      {"note-on cut short", {0x90, 60}, std::nullopt},
      {"wheel cut short", {0xE0, 0}, std::nullopt},
      {"controller cut short", {0xB0}, std::nullopt},
      {"a status byte as data", {0x90, 0x90, 100}, std::nullopt},
      {"a status byte as velocity", {0x90, 60, 0x80}, std::nullopt},
      {"program change", {0xC0, 5}, std::nullopt},
      {"channel pressure", {0xD0, 5}, std::nullopt},
      {"key pressure", {0xA0, 60, 5}, std::nullopt},
      {"system exclusive", {0xF0, 0x7E, 0xF7}, std::nullopt},
      {"clock", {0xF8}, std::nullopt},
      {"reset", {0xFF}, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<LiveEvent> got = LiveEventOfMidi(c.message, 7);
    // ASSERT returns at the first mismatch in whether an event came back, so `c.want->` below is
    // never read from an empty optional.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
    // The cases that expect nothing have no fields to compare.
    if (!got) continue;
    // Compared with the 7 passed to the parser, which is also what `want` holds.
    EXPECT_EQ(got->offset, 7) << c.name;
    EXPECT_EQ(got->kind, c.want->kind) << c.name;
    EXPECT_EQ(got->channel, c.want->channel) << c.name;
    EXPECT_EQ(got->key, c.want->key) << c.name;
    EXPECT_EQ(got->velocity, c.want->velocity) << c.name;
    EXPECT_EQ(got->value, c.want->value) << c.name;
  }
}

}  // namespace
}  // namespace zelvanor
