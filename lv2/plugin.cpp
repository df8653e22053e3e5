// The LV2 plugin: the C interface hosts call, over HostInstrument. Its ports
// and their ranges are described in zelvanor.ttl (generated from
// zelvanor.ttl.in); the indices here are the ones declared there.
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/core/lv2_util.h>
#include <lv2/log/logger.h>
#include <lv2/midi/midi.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "lv2/float_env.h"
#include "lv2/host_instrument.h"

namespace zelvanor {
namespace {

// These indices must match the port indices declared in zelvanor.ttl; ConnectPort switches on
// them.
enum Port : uint32_t {
  kMidiIn = 0,
  kLeft = 1,
  kRight = 2,
  kPluckPoint = 3,
  kLetRing = 4,
  kLevel = 5,
  kLatency = 6,
};

// State for one plugin instance. ConnectPort sets the port pointers and Run reads them. `settings`
// holds the last settings passed on, so the instrument is told only when they change.
struct Plugin {
  std::unique_ptr<HostInstrument> instrument;
  LV2_URID sequence = 0, midiEvent = 0, frameTime = 0;
  const LV2_Atom_Sequence* midiIn = nullptr;
  float* left = nullptr;
  float* right = nullptr;
  const float* pluckPoint = nullptr;
  const float* letRing = nullptr;
  const float* level = nullptr;
  float* latency = nullptr;
  LiveSettings settings;
};

LV2_Handle Instantiate(const LV2_Descriptor*, double rate, const char*,
                       const LV2_Feature* const* features) {
  LV2_URID_Map* map = nullptr;
  LV2_Log_Log* log = nullptr;
  // The log is optional and the URID map is required; the query returns the URI of the first
  // required feature that is missing.
  const char* missing =
      lv2_features_query(features, LV2_LOG__log, &log, false, LV2_URID__map, &map, true, nullptr);
  LV2_Log_Logger logger;
  // Set up before the feature check, so that failure can be reported too.
  lv2_log_logger_init(&logger, map, log);
  if (missing) {
    lv2_log_error(&logger, "Zelvanor: the host does not provide %s, which the plugin needs\n",
                  missing);
    return nullptr;
  }
  // The exception is caught here because it must not cross the C interface back into the host.
  try {
    auto plugin = std::make_unique<Plugin>();
    std::string why;
    plugin->instrument = HostInstrument::Make(rate, why);
    if (!plugin->instrument) {
      lv2_log_error(&logger, "Zelvanor: %s\n", why.c_str());
      return nullptr;
    }
    // Mapped once, so PlayEvents compares atom types as integers.
    plugin->sequence = map->map(map->handle, LV2_ATOM__Sequence);
    plugin->midiEvent = map->map(map->handle, LV2_MIDI__MidiEvent);
    plugin->frameTime = map->map(map->handle, LV2_ATOM__frameTime);
    // The host owns the instance from here until Cleanup deletes it.
    return plugin.release();
  } catch (const std::bad_alloc&) {
    lv2_log_error(&logger, "Zelvanor: out of memory making the instrument\n");
    return nullptr;
  }
}

void ConnectPort(LV2_Handle handle, uint32_t port, void* data) {
  auto* p = static_cast<Plugin*>(handle);
  switch (port) {
    case kMidiIn:
      p->midiIn = static_cast<const LV2_Atom_Sequence*>(data);
      break;
    case kLeft:
      p->left = static_cast<float*>(data);
      break;
    case kRight:
      p->right = static_cast<float*>(data);
      break;
    case kPluckPoint:
      p->pluckPoint = static_cast<const float*>(data);
      break;
    case kLetRing:
      p->letRing = static_cast<const float*>(data);
      break;
    case kLevel:
      p->level = static_cast<const float*>(data);
      break;
    case kLatency:
      p->latency = static_cast<float*>(data);
      break;
    default:
      break;
  }
}

// Starts again from silence at frame 0, as a host's activation asks.
void Activate(LV2_Handle handle) { static_cast<Plugin*>(handle)->instrument->Reset(); }

// The settings the control ports ask for, kept to their ranges; a port not
// connected, or not a number, keeps the default.
LiveSettings SettingsOf(const Plugin& p) {
  LiveSettings s;
  if (p.pluckPoint && std::isfinite(*p.pluckPoint))
    s.pluckPoint = static_cast<int32_t>(std::lround(std::clamp(*p.pluckPoint, 1.0f, 15.0f)));
  // Any value above 0.5 counts as on.
  if (p.letRing && std::isfinite(*p.letRing)) s.letRing = *p.letRing > 0.5f;
  return s;
}

// Every MIDI event of the sequence, in order, at its frame. The sequence's
// sizes are checked against each other, so a damaged one ends the events
// rather than reading past it. Times in beats (a host should not send
// them) are taken at the block's start.
void PlayEvents(Plugin& p) {
  const LV2_Atom_Sequence* seq = p.midiIn;
  // Checks the type and that a whole sequence body is there before reading body.unit.
  if (!seq || seq->atom.type != p.sequence || seq->atom.size < sizeof(LV2_Atom_Sequence_Body))
    return;
  // A unit of 0 is also read as frames.
  const bool frames = seq->body.unit == 0 || seq->body.unit == p.frameTime;
  const auto* at = reinterpret_cast<const uint8_t*>(&seq->body + 1);
  const auto* end = reinterpret_cast<const uint8_t*>(&seq->body) + seq->atom.size;
  // Each event's header, and then its body, must fit in the bytes that remain.
  while (static_cast<size_t>(end - at) >= sizeof(LV2_Atom_Event)) {
    const auto* event = reinterpret_cast<const LV2_Atom_Event*>(at);
    const size_t room = static_cast<size_t>(end - at) - sizeof(LV2_Atom_Event);
    if (event->body.size > room) break;
    if (event->body.type == p.midiEvent) {
      p.instrument->Midi(frames ? event->time.frames : 0,
                         {reinterpret_cast<const uint8_t*>(event + 1), event->body.size});
    }
    // Bodies are padded to 8 bytes: a 3-byte MIDI message moves on 16 + 8 = 24 bytes.
    const size_t step = sizeof(LV2_Atom_Event) + lv2_atom_pad_size(event->body.size);
    // Stops if the padding would run past the end of the sequence.
    if (step > static_cast<size_t>(end - at)) break;
    at += step;
  }
}

void Run(LV2_Handle handle, uint32_t frames) {
  auto& p = *static_cast<Plugin*>(handle);
  // Holds the default float environment for the whole call and restores the host's settings on
  // return.
  const DefaultFloatEnv env;
  // Reported on every block, as LV2 output control ports need.
  if (p.latency) *p.latency = static_cast<float>(p.instrument->Latency());
  const LiveSettings settings = SettingsOf(p);
  if (settings.pluckPoint != p.settings.pluckPoint || settings.letRing != p.settings.letRing) {
    p.settings = settings;
    p.instrument->Settings(settings);
  }
  if (p.level) p.instrument->Level(*p.level);
  // Begin, then every message, then End: a block needs this order.
  p.instrument->Begin(frames, p.left, p.right);
  PlayEvents(p);
  p.instrument->End();
}

// Nothing to undo; Activate's Reset prepares the next run.
void Deactivate(LV2_Handle) {}

void Cleanup(LV2_Handle handle) { delete static_cast<Plugin*>(handle); }

const void* ExtensionData(const char*) { return nullptr; }

// The fields follow LV2_Descriptor's order.
const LV2_Descriptor kDescriptor = {ZELVANOR_LV2_URI, Instantiate, ConnectPort,  Activate, Run,
                                    Deactivate,       Cleanup,     ExtensionData};

}  // namespace
}  // namespace zelvanor

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  // The library holds a single plugin, at index 0.
  return index == 0 ? &zelvanor::kDescriptor : nullptr;
}
