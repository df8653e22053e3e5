/*
 * Loads one LV2 plugin through lilv, connects its ports and runs it one block at a time with MIDI
 * input. The constructor builds a lilv world and finds the plugin by URI. It sorts the ports by
 * class, then instantiates the plugin with a URID map feature and activates it. Any failure stores
 * a message in error_ and returns early, so the other methods assume Ok() is true. Sequence
 * encodes events as an atom sequence in 64-bit words, and RunSequence runs one block on such a
 * buffer. RunInBlocks cuts a long run into blocks and makes each event's frame relative to its
 * block.
 */
#include "tests/lv2_host.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace zelvanor::test {

struct Lv2Host::State {
  LilvWorld* world = nullptr;
  const LilvPlugin* plugin = nullptr;
  LilvInstance* instance = nullptr;
  // urids maps a URI to its ID, and uris holds the URIs in the order they were mapped. The ID for
  // uris[n] is n + 1, so IDs start at 1.
  std::map<std::string, LV2_URID> urids;
  std::vector<std::string> uris;
  LV2_URID_Map map{};
  LV2_Feature mapFeature{};
  const LV2_Feature* features[2] = {};
  std::vector<float> controls;  // one value per port index
  std::vector<float> left, right;
  uint32_t midiIn = UINT32_MAX;
  std::vector<uint32_t> audioOut;
  uint32_t latency = UINT32_MAX;

  LV2_URID Map(const char* uri) {
    // emplace keeps an existing entry, so a URI that was already mapped returns its first ID. For
    // example, the first new URI gets 1, the next gets 2, and the first one mapped again still
    // gets 1.
    auto [at, added] = urids.emplace(uri, static_cast<LV2_URID>(uris.size() + 1));
    if (added) uris.push_back(uri);
    return at->second;
  }
  // The handle is the State that the constructor stores in map.
  static LV2_URID MapOf(LV2_URID_Map_Handle handle, const char* uri) {
    return static_cast<State*>(handle)->Map(uri);
  }

  ~State() {
    // instance is set only after instantiation succeeds, so a host that failed earlier frees only
    // the world.
    if (instance) {
      lilv_instance_deactivate(instance);
      lilv_instance_free(instance);
    }
    if (world) lilv_world_free(world);
  }
};

Lv2Host::Lv2Host(const std::string& uri, double rate) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.world = lilv_world_new();
  lilv_world_load_all(s.world);
  LilvNode* uriNode = lilv_new_uri(s.world, uri.c_str());
  s.plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(s.world), uriNode);
  lilv_node_free(uriNode);
  if (!s.plugin) {
    error_ = "no plugin " + uri + " on LV2_PATH";
    return;
  }
  // The feature points into State, which lives on the heap behind state_, so its address stays
  // fixed while the plugin holds it.
  s.map = {&s, &State::MapOf};
  s.mapFeature = {LV2_URID__map, &s.map};
  s.features[0] = &s.mapFeature;
  s.features[1] = nullptr;

  // The ports, as a host sorts them: by class, with the controls at their
  // defaults.
  const uint32_t ports = lilv_plugin_get_num_ports(s.plugin);
  s.controls.assign(ports, 0.0f);
  std::vector<float> defaults(ports, 0.0f);
  // Ports without a default come back as NaN, which the control branch below turns into 0.
  lilv_plugin_get_port_ranges_float(s.plugin, nullptr, nullptr, defaults.data());
  auto node = [&](const char* u) { return lilv_new_uri(s.world, u); };
  LilvNode* input = node(LV2_CORE__InputPort);
  LilvNode* output = node(LV2_CORE__OutputPort);
  LilvNode* audio = node(LV2_CORE__AudioPort);
  LilvNode* control = node(LV2_CORE__ControlPort);
  LilvNode* atom = node(LV2_ATOM__AtomPort);
  LilvNode* reports = node(LV2_CORE__reportsLatency);
  for (uint32_t i = 0; i < ports; ++i) {
    const LilvPort* port = lilv_plugin_get_port_by_index(s.plugin, i);
    // Audio outputs are collected in port order. If there are several atom inputs or several
    // latency ports, the last one wins.
    if (lilv_port_is_a(s.plugin, port, audio) && lilv_port_is_a(s.plugin, port, output)) {
      s.audioOut.push_back(i);
    } else if (lilv_port_is_a(s.plugin, port, atom) && lilv_port_is_a(s.plugin, port, input)) {
      s.midiIn = i;
    } else if (lilv_port_is_a(s.plugin, port, control)) {
      s.controls[i] = std::isnan(defaults[i]) ? 0.0f : defaults[i];
      if (lilv_port_has_property(s.plugin, port, reports)) s.latency = i;
    }
  }
  for (LilvNode* n : {input, output, audio, control, atom, reports}) lilv_node_free(n);
  if (s.midiIn == UINT32_MAX || s.audioOut.size() != 2 || s.latency == UINT32_MAX) {
    error_ = uri + " lacks a MIDI input, two audio outputs or a latency output";
    return;
  }

  s.instance = lilv_plugin_instantiate(s.plugin, rate, s.features);
  if (!s.instance) {
    error_ = uri + " did not instantiate at " + std::to_string(rate) + " Hz";
    return;
  }
  // Every other port is connected to its slot in controls, including the latency output. The
  // plugin writes the latency into that slot during run.
  for (uint32_t i = 0; i < ports; ++i) {
    if (i != s.midiIn && i != s.audioOut[0] && i != s.audioOut[1])
      lilv_instance_connect_port(s.instance, i, &s.controls[i]);
  }
  lilv_instance_activate(s.instance);
}

Lv2Host::~Lv2Host() = default;

bool Lv2Host::Set(const std::string& symbol, float value) {
  State& s = *state_;
  LilvNode* name = lilv_new_string(s.world, symbol.c_str());
  const LilvPort* port = lilv_plugin_get_port_by_symbol(s.plugin, name);
  lilv_node_free(name);
  if (!port) return false;
  // The port is already connected to this slot, so the new value takes effect on the next run. The
  // value is not range-checked.
  s.controls[lilv_port_get_index(s.plugin, port)] = value;
  return true;
}

std::vector<uint64_t> Lv2Host::Sequence(std::span<const HostEvent> events) {
  State& s = *state_;
  // Space for the header is reserved first, and the header is written once the total size is
  // known.
  std::vector<uint8_t> bytes(sizeof(LV2_Atom_Sequence));
  for (const HostEvent& e : events) {
    LV2_Atom_Event event{};
    event.time.frames = e.frame;
    event.body.size = static_cast<uint32_t>(e.bytes.size());
    event.body.type = s.Map(e.midi ? LV2_MIDI__MidiEvent : LV2_ATOM__Chunk);
    const size_t at = bytes.size();
    // Each body is padded to 8 bytes. A 3-byte MIDI message takes 16 bytes of event header plus 8
    // bytes of body.
    bytes.resize(at + sizeof(event) + lv2_atom_pad_size(event.body.size));
    std::memcpy(bytes.data() + at, &event, sizeof(event));
    std::copy(e.bytes.begin(), e.bytes.end(), bytes.begin() + at + sizeof(event));
  }
  LV2_Atom_Sequence head{};
  // atom.size counts everything after the 8-byte LV2_Atom, which is the unit and pad fields plus
  // every event.
  head.atom.size = static_cast<uint32_t>(bytes.size() - sizeof(LV2_Atom));
  head.atom.type = s.Map(LV2_ATOM__Sequence);
  head.body.unit = s.Map(LV2_ATOM__frameTime);
  std::memcpy(bytes.data(), &head, sizeof(head));
  // Copying into uint64_t words gives the buffer 8-byte alignment for the atom port.
  std::vector<uint64_t> words((bytes.size() + 7) / 8);
  std::memcpy(words.data(), bytes.data(), bytes.size());
  return words;
}

void Lv2Host::RunSequence(uint32_t frames, std::vector<uint64_t>& sequence,
                          std::vector<float>* left, std::vector<float>* right) {
  State& s = *state_;
  // The outputs' buffers grow to the largest block and stay (the benchmark
  // times this call).
  s.left.resize(std::max<size_t>(s.left.size(), frames));
  s.right.resize(s.left.size());
  // The ports are reconnected on every call because the sequence and the output buffers may be at
  // new addresses.
  lilv_instance_connect_port(s.instance, s.midiIn, sequence.data());
  lilv_instance_connect_port(s.instance, s.audioOut[0], s.left.data());
  lilv_instance_connect_port(s.instance, s.audioOut[1], s.right.data());
  lilv_instance_run(s.instance, frames);
  // The value is read after run, because the plugin writes it during the block.
  latency_ = s.controls[s.latency];
  if (left) left->insert(left->end(), s.left.begin(), s.left.begin() + frames);
  if (right) right->insert(right->end(), s.right.begin(), s.right.begin() + frames);
}

void Lv2Host::Run(uint32_t frames, std::span<const HostEvent> events, std::vector<float>* left,
                  std::vector<float>* right) {
  std::vector<uint64_t> sequence = Sequence(events);
  RunSequence(frames, sequence, left, right);
}

void Lv2Host::Restart() {
  lilv_instance_deactivate(state_->instance);
  lilv_instance_activate(state_->instance);
}

void RunInBlocks(Lv2Host& host, int64_t frames, int64_t block, std::span<const HostEvent> events,
                 std::vector<float>& left, std::vector<float>& right) {
  size_t next = 0;
  // The last block can be shorter. For example, 2500 frames in blocks of 1000 run as 1000, 1000
  // and 500. Events must be sorted by frame. An event at frame 1500 goes to the second block at
  // frame 500.
  for (int64_t at = 0; at < frames; at += block) {
    const int64_t n = std::min(block, frames - at);
    std::vector<HostEvent> these;
    for (; next < events.size() && events[next].frame < at + n; ++next) {
      these.push_back(events[next]);
      these.back().frame -= at;
    }
    host.Run(static_cast<uint32_t>(n), these, &left, &right);
  }
}

}  // namespace zelvanor::test
