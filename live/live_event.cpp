/*
 * Turns one raw MIDI channel message into a LiveEvent at the given frame offset, or into nothing.
 * It first checks the status byte and the message length for that status. It then checks that
 * every data byte is below 0x80, and picks the kind from the status's high nibble.
 */
#include "live/live_event.h"

namespace zelvanor {

std::optional<LiveEvent> LiveEventOfMidi(std::span<const uint8_t> message, int32_t offset) {
  // Rejects an empty message, a data byte where the status should be, and system messages (0xF0
  // and up).
  if (message.empty() || message[0] < 0x80 || message[0] >= 0xF0) return std::nullopt;
  const uint8_t status = message[0] & 0xF0;
  // Program change and channel pressure carry one data byte, the rest two. Bytes past this length
  // are ignored.
  const size_t length = status == 0xC0 || status == 0xD0 ? 2 : 3;
  if (message.size() < length) return std::nullopt;
  for (size_t i = 1; i < length; ++i) {
    if (message[i] >= 0x80) return std::nullopt;
  }
  LiveEvent e;
  e.offset = offset;
  // The low nibble 0 to 15 becomes channel 1 to 16, so 0x9F gives 16.
  e.channel = static_cast<uint8_t>((message[0] & 0x0F) + 1);
  switch (status) {
    case 0x90:
      if (message[2] > 0) {
        e.kind = LiveKind::NoteOn;
        e.key = message[1];
        e.velocity = message[2];
        return e;
      }
      [[fallthrough]];  // a note-on with velocity 0 is a note-off
    case 0x80:
      e.kind = LiveKind::NoteOff;
      e.key = message[1];
      return e;
    case 0xE0:
      e.kind = LiveKind::Wheel;
      // A 14-bit value with the low 7 bits first, centred at 8192. Bytes 0x00,0x40 give 8192, so
      // 0; bytes 0x7F,0x7F give 16383, so 8191.
      e.value = (message[1] | message[2] << 7) - 8192;
      return e;
    case 0xB0:
      e.key = message[1];
      e.value = message[2];
      // `key` keeps the controller number for all three kinds, so a Control event still says which
      // controller it was.
      e.kind = message[1] == 64                         ? LiveKind::Pedal
               : message[1] == 120 || message[1] == 123 ? LiveKind::AllNotesOff
                                                        : LiveKind::Control;
      return e;
    // Key pressure (0xA0), program change and channel pressure pass the length checks but end here
    // with nothing.
    default:
      return std::nullopt;
  }
}

}  // namespace zelvanor
