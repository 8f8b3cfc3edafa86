/*
 * Runs one LV2 plugin inside the calling process through lilv, doing the plugin's audio and worker
 * calls in turn on the caller's thread. Loading instantiates the plugin, connects its ports to
 * buffers held in ports_ and activates it; blocks and saved states need that to have succeeded.
 * Control values then go straight into the connected buffers, while messages and MIDI wait in
 * pending_ until a block lays them out as atom sequences. After the plugin has run, the work it
 * scheduled is done and answered before the block returns. One URID table serves host, plugin and
 * lilv, so a number means the same to each.
 */
#include "tests/lv2/LilvHost.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>

#include <cstring>

namespace {

constexpr std::size_t kAtomWords = 8192;  // 64 KiB for each atom port

// A node made from a URI, freed when it goes.
struct Uri {
    // The world must outlive the node, so a Uri belongs in a scope that ends before the host is
    // destroyed.
    Uri(LilvWorld* world, const char* uri) : node(lilv_new_uri(world, uri)) {}
    ~Uri() { lilv_node_free(node); }
    // A copy would free the same node a second time.
    Uri(const Uri&) = delete;
    Uri& operator=(const Uri&) = delete;
    LilvNode* node;
};

}  // namespace

// The instance goes before the world, which owns the plugin data it was made from. The null checks
// cover a host never loaded, or one whose plugin was not found.
LilvHost::~LilvHost() {
    if (instance_ != nullptr) {
        lilv_instance_deactivate(instance_);
        lilv_instance_free(instance_);
    }
    if (world_ != nullptr) {
        lilv_world_free(world_);
    }
}

// A known URI gets its earlier number back; a new one gets the count of URIs once it is added, so
// the first is 1 and sits at uris_[0]. Zero is never given out, as LV2 reserves it. Entries must
// not be removed or reordered: the plugin keeps the numbers.
LV2_URID LilvHost::map(const char* uri) {
    const auto found = urids_.find(uri);
    if (found != urids_.end()) {
        return found->second;
    }
    uris_.emplace_back(uri);
    const auto urid = static_cast<LV2_URID>(uris_.size());
    urids_.emplace(uri, urid);
    return urid;
}

// URID 3 reads uris_[2]; zero and numbers not yet given out yield null.
const char* LilvHost::unmap(LV2_URID urid) const {
    return urid >= 1 && urid <= uris_.size() ? uris_[urid - 1].c_str() : nullptr;
}

// LV2 takes plain C functions, so the handle carries the host; the other static callbacks work the
// same way.
LV2_URID LilvHost::mapOf(LV2_URID_Map_Handle handle, const char* uri) {
    return static_cast<LilvHost*>(handle)->map(uri);
}

const char* LilvHost::unmapOf(LV2_URID_Unmap_Handle handle, LV2_URID urid) {
    return static_cast<const LilvHost*>(handle)->unmap(urid);
}

// The plugin calls this while it runs. The bytes are copied because its data need not outlive the
// call, and the work waits until runBlock has the plugin's run behind it.
LV2_Worker_Status LilvHost::scheduleOf(LV2_Worker_Schedule_Handle handle, uint32_t size,
                                       const void* data) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    static_cast<LilvHost*>(handle)->requests_.emplace_back(bytes, bytes + size);
    return LV2_WORKER_SUCCESS;
}

// Called from inside the plugin's work. The answer is stored, so that work_response starts only
// after all the block's requests have been worked through.
LV2_Worker_Status LilvHost::respondOf(LV2_Worker_Respond_Handle handle, uint32_t size,
                                      const void* data) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    static_cast<LilvHost*>(handle)->responses_.emplace_back(bytes, bytes + size);
    return LV2_WORKER_SUCCESS;
}

// lilv asks here for port values while it makes a state. Control outputs are filed as Other by
// connectPorts, so they yield null, as an unknown symbol does. The pointer leads to the same float
// the plugin is connected to.
const void* LilvHost::valueOf(const char* symbol, void* self, uint32_t* size, uint32_t* type) {
    auto* host = static_cast<LilvHost*>(self);
    const auto found = host->portBySymbol_.find(symbol);
    if (found == host->portBySymbol_.end() ||
        host->ports_[found->second].kind != Port::Kind::Control) {
        return nullptr;
    }
    *size = sizeof(float);
    *type = host->map(LV2_ATOM__Float);
    return &host->ports_[found->second].value;
}

bool LilvHost::load(const std::string& lv2Path, const char* pluginUri, double rate) {
    world_ = lilv_world_new();
    lilv_world_load_specifications(world_);
    LilvNode* bundle = lilv_new_file_uri(world_, nullptr, (lv2Path + "/justkeys.lv2/").c_str());
    lilv_world_load_bundle(world_, bundle);
    lilv_node_free(bundle);
    const Uri uri(world_, pluginUri);
    plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), uri.node);
    if (plugin_ == nullptr) {
        failure_ = "lilv finds no plugin " + std::string(pluginUri) + " under " + lv2Path;
        return false;
    }
    // featureList_ points into features_, so features_ must be filled first and left alone
    // afterwards: saveState hands the same list out again. The closing null marks its end.
    features_ = {{LV2_URID__map, &mapFeature_},
                 {LV2_URID__unmap, &unmapFeature_},
                 {LV2_WORKER__schedule, &scheduleFeature_}};
    for (const LV2_Feature& feature : features_) {
        featureList_.push_back(&feature);
    }
    featureList_.push_back(nullptr);
    instance_ = lilv_plugin_instantiate(plugin_, rate, featureList_.data());
    if (instance_ == nullptr) {
        failure_ = "the plugin does not instantiate";
        return false;
    }
    // runBlock calls through worker_ without asking, so a plugin that offers no worker is refused
    // here.
    worker_ = static_cast<const LV2_Worker_Interface*>(
        lilv_instance_get_extension_data(instance_, LV2_WORKER__interface));
    if (worker_ == nullptr) {
        failure_ = "the plugin has no worker interface";
        return false;
    }
    chunk_ = map(LV2_ATOM__Chunk);
    sequence_ = map(LV2_ATOM__Sequence);
    // This is the room in each audio buffer, and so the most frames a runBlock may ask for.
    return connectPorts(8192);
}

bool LilvHost::connectPorts(uint32_t frames) {
    const Uri control(world_, LV2_CORE__ControlPort);
    const Uri audio(world_, LV2_CORE__AudioPort);
    const Uri atom(world_, LV2_ATOM__AtomPort);
    const Uri input(world_, LV2_CORE__InputPort);
    const uint32_t count = lilv_plugin_get_num_ports(plugin_);
    std::vector<float> defaults(count);
    lilv_plugin_get_port_ranges_float(plugin_, nullptr, nullptr, defaults.data());
    // Sized once, before any address is taken: the plugin keeps pointers to the values and buffers
    // in these elements, and a later resize could move them.
    ports_.resize(count);
    for (uint32_t index = 0; index < count; ++index) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, index);
        Port& p = ports_[index];
        const bool in = lilv_port_is_a(plugin_, port, input.node);
        void* buffer = nullptr;
        if (lilv_port_is_a(plugin_, port, control.node)) {
            // A control output needs a buffer as well, but its value is not a setting to save.
            p.kind = in ? Port::Kind::Control : Port::Kind::Other;
            p.value = defaults[index];
            buffer = &p.value;
        } else if (lilv_port_is_a(plugin_, port, audio.node)) {
            p.kind = Port::Kind::Audio;
            p.audio.resize(frames);
            buffer = p.audio.data();
        } else if (lilv_port_is_a(plugin_, port, atom.node)) {
            p.kind = in ? Port::Kind::AtomIn : Port::Kind::AtomOut;
            p.atoms.resize(kAtomWords);
            buffer = p.atoms.data();
        } else {
            failure_ = "a port of a kind the test's host does not know: " + std::to_string(index);
            return false;
        }
        const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(plugin_, port));
        portBySymbol_[symbol] = index;
        if (symbol == "out_left") {
            leftPort_ = index;
        }
        lilv_instance_connect_port(instance_, index, buffer);
    }
    lilv_instance_activate(instance_);
    return true;
}

// The plugin sees the value at its next run. A symbol it does not have throws std::out_of_range.
void LilvHost::set(const std::string& symbol, float value) {
    ports_.at(portBySymbol_.at(symbol)).value = value;
}

void LilvHost::setPath(const char* property, const std::string& path) {
    // Headers, keys and padding add at most 64 bytes to the path's length, so 256 leaves ample
    // room. A 20-character path makes 80 bytes: 16 for the object, 24 for the property, 8 for the
    // value's key and 32 for the path with its header, terminator and padding.
    std::vector<uint8_t> buffer(path.size() + 256);
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, &mapFeature_);
    lv2_atom_forge_set_buffer(&forge, buffer.data(), buffer.size());
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_object(&forge, &frame, 0, map(LV2_PATCH__Set));
    lv2_atom_forge_key(&forge, map(LV2_PATCH__property));
    lv2_atom_forge_urid(&forge, map(property));
    lv2_atom_forge_key(&forge, map(LV2_PATCH__value));
    lv2_atom_forge_path(&forge, path.c_str(), static_cast<uint32_t>(path.size()));
    lv2_atom_forge_pop(&forge, &frame);
    queueMessage(buffer);
}

// With a null property the key is left out, so the request names no single property.
void LilvHost::get(const char* property) {
    std::vector<uint8_t> buffer(256);
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, &mapFeature_);
    lv2_atom_forge_set_buffer(&forge, buffer.data(), buffer.size());
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_object(&forge, &frame, 0, map(LV2_PATCH__Get));
    if (property != nullptr) {
        lv2_atom_forge_key(&forge, map(LV2_PATCH__property));
        lv2_atom_forge_urid(&forge, map(property));
    }
    lv2_atom_forge_pop(&forge, &frame);
    queueMessage(buffer);
}

// Keeps only the bytes the atom fills, its 8-byte header plus the size written there: a Get naming
// a property has size 32, so 40 of its 256 bytes are queued. The message is due at frame 0.
void LilvHost::queueMessage(const std::vector<uint8_t>& buffer) {
    const auto* atom = reinterpret_cast<const LV2_Atom*>(buffer.data());
    pending_.push_back(
        {0, std::vector<uint8_t>(buffer.data(), buffer.data() + sizeof(LV2_Atom) + atom->size)});
}

// The frame counts from the start of the next block and must lie within it. Events are delivered
// in the order queued and a sequence's times may not go backwards, so queue by rising frame, with
// setPath and get before any later MIDI.
void LilvHost::midi(uint32_t frame, const std::vector<uint8_t>& message) {
    LV2_Atom header{static_cast<uint32_t>(message.size()), map(LV2_MIDI__MidiEvent)};
    std::vector<uint8_t> atom(sizeof header + message.size());
    std::memcpy(atom.data(), &header, sizeof header);
    std::memcpy(atom.data() + sizeof header, message.data(), message.size());
    pending_.push_back({frame, std::move(atom)});
}

// Reads what the plugin wrote in the latest block, so call it before the next one overwrites the
// outputs. Paths come in port and event order, repeats included.
std::vector<std::string> LilvHost::pathsSet(const char* property) {
    std::vector<std::string> paths;
    const LV2_URID set = map(LV2_PATCH__Set);
    const LV2_URID key = map(LV2_PATCH__property);
    const LV2_URID value = map(LV2_PATCH__value);
    const LV2_URID object = map(LV2_ATOM__Object);
    const LV2_URID urid = map(LV2_ATOM__URID);
    const LV2_URID path = map(LV2_ATOM__Path);
    const LV2_URID wanted = map(property);
    for (const Port& port : ports_) {
        if (port.kind != Port::Kind::AtomOut) {
            continue;
        }
        const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*>(port.atoms.data());
        LV2_ATOM_SEQUENCE_FOREACH(sequence, event) {
            if (event->body.type != object) {
                continue;
            }
            const auto* message = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
            const LV2_Atom* named = nullptr;
            const LV2_Atom* given = nullptr;
            // A key the message lacks leaves its pointer null, hence the checks before either is
            // read.
            lv2_atom_object_get(message, key, &named, value, &given, 0);
            if (message->body.otype == set && named != nullptr && named->type == urid &&
                reinterpret_cast<const LV2_Atom_URID*>(named)->body == wanted && given != nullptr &&
                given->type == path) {
                paths.emplace_back(static_cast<const char*>(LV2_ATOM_BODY_CONST(given)));
            }
        }
    }
    return paths;
}

void LilvHost::prepareAtoms() {
    for (Port& port : ports_) {
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(port.atoms.data());
        if (port.kind == Port::Kind::AtomOut) {
            // An output's size is its capacity, as hosts give it.
            sequence->atom.size = static_cast<uint32_t>(kAtomWords * 8 - sizeof(LV2_Atom));
            // Size and type are set again for each block, because the plugin writes its own
            // sequence header over them.
            sequence->atom.type = chunk_;
        } else if (port.kind == Port::Kind::AtomIn) {
            sequence->atom.type = sequence_;
            // An empty sequence already counts its 8-byte body header. A three-byte note-on adds 8
            // for the time, 8 for the atom header and 3 of data, 19 padded to 24, which makes the
            // size 32. All queued events together must fit the port's buffer.
            sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
            sequence->body = {0, 0};
            auto* at = reinterpret_cast<uint8_t*>(sequence + 1);
            for (const Pending& pending : pending_) {
                auto* event = reinterpret_cast<LV2_Atom_Event*>(at);
                event->time.frames = pending.frame;
                std::memcpy(&event->body, pending.atom.data(), pending.atom.size());
                const uint32_t size =
                    lv2_atom_pad_size(static_cast<uint32_t>(sizeof(int64_t) + pending.atom.size()));
                sequence->atom.size += size;
                at += size;
            }
            // Left for the host to free between blocks: a block allocates nothing of its own.
            pendingCount_ = pending_.size();
        }
    }
}

// Work is answered only after the plugin has run, so a request made in one block first affects the
// sound or output of the next; a caller waiting for its result runs two.
void LilvHost::runBlock(uint32_t frames) {
    prepareAtoms();
    lilv_instance_run(instance_, frames);
    // Drops just the events that were delivered; without an atom input the count stays zero and
    // they remain queued.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pendingCount_));
    pendingCount_ = 0;
    LV2_Handle handle = lilv_instance_get_handle(instance_);
    for (const std::vector<uint8_t>& request : requests_) {
        worker_->work(handle, &LilvHost::respondOf, this, static_cast<uint32_t>(request.size()),
                      request.data());
    }
    // Cleared before the answers go out, so that work scheduled from work_response is kept for the
    // next block.
    requests_.clear();
    for (const std::vector<uint8_t>& response : responses_) {
        worker_->work_response(handle, static_cast<uint32_t>(response.size()), response.data());
    }
    responses_.clear();
    // LV2 lets a plugin leave end_run out.
    if (worker_->end_run != nullptr) {
        worker_->end_run(handle);
    }
}

// Control inputs are read through valueOf and the rest comes from the plugin's own state
// interface. Run the blocks that apply a setPath first, or the state holds what was there before.
bool LilvHost::saveState(const std::string& dir) {
    LilvState* state = lilv_state_new_from_instance(
        plugin_, instance_, &mapFeature_, nullptr, nullptr, nullptr, dir.c_str(),
        &LilvHost::valueOf, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, featureList_.data());
    if (state == nullptr) {
        failure_ = "lilv made no state of the instance";
        return false;
    }
    const int saved = lilv_state_save(world_, &mapFeature_, &unmapFeature_, state, nullptr,
                                      dir.c_str(), "state.ttl");
    // Freed before the result is looked at, so both outcomes release it.
    lilv_state_free(state);
    if (saved != 0) {
        failure_ = "lilv could not save the state to " + dir;
        return false;
    }
    return true;
}
