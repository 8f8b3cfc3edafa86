/*
 * Runs one plugin instance: it reads the control ports, feeds MIDI to the instrument and exchanges
 * keyboards with the host's worker. run() compares the ports with the values last used and passes
 * on what changed. A new keyboard is asked for through schedule() and comes back through
 * respond(), which sets the keys but writes to no port: it leaves keysChanged_ and pathToTell_ for
 * the next run(), which sends what they stand for once the output sequences are open.
 */
#include "lv2/Plugin.h"

#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "lv2/AtomEvents.h"
#include "platform/Log.h"

namespace lv2plugin {

namespace {

// A null list, an absent feature and a feature with null data look the same to the caller:
// nullptr.
const void* featureData(const LV2_Feature* const* features, const char* uri) {
    for (const LV2_Feature* const* f = features; f != nullptr && *f != nullptr; ++f) {
        if (std::strcmp((*f)->URI, uri) == 0) {
            return (*f)->data;
        }
    }
    return nullptr;
}

LV2_URID mapped(LV2_URID_Map* map, const char* uri) {
    return map->map(map->handle, uri);
}

}  // namespace

Plugin* Plugin::create(double rate, const LV2_Feature* const* features) {
    auto* map = static_cast<LV2_URID_Map*>(const_cast<void*>(featureData(features, LV2_URID__map)));
    auto* worker = static_cast<LV2_Worker_Schedule*>(
        const_cast<void*>(featureData(features, LV2_WORKER__schedule)));
    if (map == nullptr || worker == nullptr) {
        platform::logLine("justkeys.lv2 needs the host's urid:map and work:schedule");
        return nullptr;
    }
    std::unique_ptr<Instrument> instrument = Instrument::create(rate);
    if (!instrument) {
        platform::logFormat("justkeys.lv2 cannot play at %f Hz", rate);
        return nullptr;
    }
    auto* plugin = new (std::nothrow) Plugin();
    if (plugin == nullptr) {
        return nullptr;
    }
    plugin->map_ = map;
    plugin->worker_ = worker;
    plugin->instrument_ = std::move(instrument);
    Uris& uris = plugin->uris_;
    uris.atomPath = mapped(map, LV2_ATOM__Path);
    uris.atomString = mapped(map, LV2_ATOM__String);
    uris.atomObject = mapped(map, LV2_ATOM__Object);
    uris.atomUrid = mapped(map, LV2_ATOM__URID);
    uris.midiEvent = mapped(map, LV2_MIDI__MidiEvent);
    uris.patchGet = mapped(map, LV2_PATCH__Get);
    uris.patchSet = mapped(map, LV2_PATCH__Set);
    uris.patchProperty = mapped(map, LV2_PATCH__property);
    uris.patchValue = mapped(map, LV2_PATCH__value);
    uris.sessionParameter = mapped(map, kSessionParameterUri);
    uris.stateSession = mapped(map, kStateKeyUri);
    uris.statePorts = mapped(map, kStatePortsUri);
    plugin->mtsOut_.init(map);
    plugin->patchOut_.init(map);
    // The keyboard of the ports' defaults sounds from the first block; the worker follows
    // the ports from there.
    const KeyboardValues defaults =
        keyboardOfPorts([](uint32_t c) { return static_cast<float>(kControls[c].defaultValue); });
    if (const auto keys = plugin->keeper_.applyPorts(defaults)) {
        plugin->instrument_->setKeys(*keys);
    }
    // The defaults count as already seen, so ports left at them ask for no retune in the first
    // block.
    plugin->seen_ = defaults;
    // Filled here so that save() finds the defaults even before the first run().
    for (uint32_t c = 0; c < kControlCount; ++c) {
        plugin->saved_.values[c].store(static_cast<float>(kControls[c].defaultValue));
    }
    return plugin;
}

// The index counts from the first control, so 0 is port 5. An unconnected port reads as its
// default; a connected one is returned just as the host wrote it.
float Plugin::control(uint32_t index) const noexcept {
    const auto* port = static_cast<const float*>(ports[kFirstControl + index]);
    return port != nullptr ? *port : static_cast<float>(kControls[index].defaultValue);
}

void Plugin::readSound() noexcept {
    auto value = [this](Control c) {
        const auto index = static_cast<uint32_t>(c);
        return portValue(index, control(index));
    };
    SoundValues sound;
    sound.timbre = static_cast<facts::Timbre>(static_cast<uint8_t>(value(Control::Timbre)));
    sound.attackMs = value(Control::Attack);
    sound.releaseMs = value(Control::Release);
    sound.glideMs = value(Control::Glide);
    sound.volume = value(Control::Volume);
    sound.firstNote = static_cast<int32_t>(value(Control::FirstNote));
    if (sound != sound_) {
        // Or-ed, so that tunings already owed since respond() stay owed when the first note has
        // not moved.
        keysChanged_ = keysChanged_ || sound.firstNote != sound_.firstNote;
        sound_ = sound;
        instrument_->setSound(sound);
    }
}

void Plugin::readKeyboardMap() noexcept {
    auto value = [this](Control c) {
        const auto index = static_cast<uint32_t>(c);
        return portValue(index, control(index));
    };
    facts::KeyboardMapSettings settings;
    settings.map =
        static_cast<facts::KeyboardMap>(static_cast<uint8_t>(value(Control::KeyboardMap)));
    settings.referenceHz = value(Control::ReferenceHz);
    settings.toleranceCents = value(Control::NearestKeyTolerance);
    // Any number but the smaller limit is the larger, as the window's choice reads it.
    const int32_t fewer = std::min(facts::kPrimeLimitChoices[0], facts::kPrimeLimitChoices[1]);
    const int32_t more = std::max(facts::kPrimeLimitChoices[0], facts::kPrimeLimitChoices[1]);
    settings.primeLimit = value(Control::PrimeLimit) == fewer ? fewer : more;
    settings.bassEqualTempered = value(Control::ChordPlacement) > 0.5;
    settings.bendRangeSemitones = static_cast<int32_t>(value(Control::BendRange));
    if (settings == keyboardMap_) {
        return;
    }
    // A new reference or tolerance alone leaves the notes held at the MIDI output. This must run
    // after mtsOut_.begin(), or the note-offs would be dropped while notesOut_ already counts the
    // notes as ended.
    if (settings.map != keyboardMap_.map) {
        // The instrument silences its notes: their notes at the MIDI output end too.
        notesOut_.told(audio::voices::NoteEvent{audio::voices::NoteEvent::Kind::Silence}, 0,
                       sound_.firstNote, instrument_->keys(), mtsOut_);
    }
    keyboardMap_ = settings;
    instrument_->setKeyboardMap(settings);
}

// Asks the worker for a new keyboard, with at most one retune under way. Changes in the meantime
// just update seen_ and stay pending: if the base port goes 440, 441, 442 in three blocks while
// the request for 440 is out, the next request carries 442 and 441 is skipped.
void Plugin::readKeyboard() noexcept {
    const KeyboardValues fromPorts = keyboardOfPorts([this](uint32_t c) { return control(c); });
    if (fromPorts != seen_) {
        seen_ = fromPorts;
        retunePending_ = true;
    }
    if (retunePending_ && !retuneInFlight_) {
        WorkRequest request;
        request.kind = WorkRequest::Kind::Retune;
        request.keyboard = seen_;
        schedule(request, nullptr, 0);
    }
}

// Lays the request and the path behind it in request_, as one run of bytes for the host. The
// buffer has room for a tail of kLongestPath bytes, a limit the caller must check.
void Plugin::schedule(const WorkRequest& request, const uint8_t* tail,
                      uint32_t tailBytes) noexcept {
    std::memcpy(request_.data(), &request, sizeof request);
    if (tailBytes > 0) {
        std::memcpy(request_.data() + sizeof request, tail, tailBytes);
    }
    const auto size = static_cast<uint32_t>(sizeof request + tailBytes);
    const bool scheduled =
        worker_->schedule_work(worker_->handle, size, request_.data()) == LV2_WORKER_SUCCESS;
    if (request.kind == WorkRequest::Kind::Retune && scheduled) {
        // A retune that the host's ring refused is asked for again next block.
        retunePending_ = false;
        retuneInFlight_ = true;
    }
}

void Plugin::handleMessage(const LV2_Atom& atom, const uint8_t* body, uint32_t frame) noexcept {
    // The bound is message_'s 4352 bytes with the atom's header of 8 counted in, so a body of up
    // to 4344 bytes is taken and a larger one is ignored.
    if (atom.type != uris_.atomObject || sizeof atom + atom.size > sizeof message_) {
        return;
    }
    // Read in place only once copied to where its alignment is known.
    std::memcpy(message_.data(), &atom, sizeof atom);
    std::memcpy(reinterpret_cast<uint8_t*>(message_.data()) + sizeof atom, body, atom.size);
    const auto* object = reinterpret_cast<const LV2_Atom_Object*>(message_.data());
    if (object->body.otype == uris_.patchSet) {
        handlePatchSet(object);
    } else if (object->body.otype == uris_.patchGet) {
        handlePatchGet(object, frame);
    }
}

void Plugin::handlePatchSet(const LV2_Atom_Object* object) noexcept {
    const LV2_Atom* property = nullptr;
    const LV2_Atom* value = nullptr;
    lv2_atom_object_get(object, uris_.patchProperty, &property, uris_.patchValue, &value, 0);
    if (property == nullptr || property->type != uris_.atomUrid ||
        reinterpret_cast<const LV2_Atom_URID*>(property)->body != uris_.sessionParameter ||
        value == nullptr || value->type != uris_.atomPath) {
        return;
    }
    // The path's bytes, up to its terminator or its atom's end, whichever comes first.
    const auto* path = reinterpret_cast<const uint8_t*>(value + 1);
    uint32_t bytes = 0;
    while (bytes < value->size && path[bytes] != 0) {
        ++bytes;
    }
    // An atom of 6 bytes ending in a zero gives 5 here. An empty path is ignored, as is one above
    // 4096 bytes, which request_ could not hold.
    if (bytes == 0 || bytes > kLongestPath) {
        return;
    }
    WorkRequest request;
    request.kind = WorkRequest::Kind::LoadFile;
    request.pathBytes = bytes;
    schedule(request, path, bytes);
}

// A patch:Get of every parameter (no property) or of the session file: the path, if a file was
// loaded; nothing otherwise, the parameter having no value yet.
void Plugin::handlePatchGet(const LV2_Atom_Object* object, uint32_t frame) noexcept {
    const LV2_Atom* property = nullptr;
    lv2_atom_object_get(object, uris_.patchProperty, &property, 0);
    const bool ours =
        property == nullptr ||
        (property->type == uris_.atomUrid &&
         reinterpret_cast<const LV2_Atom_URID*>(property)->body == uris_.sessionParameter);
    if (ours && pathBytes_ > 0) {
        patchOut_.setPath(frame, uris_.sessionParameter, path_.data(), pathBytes_);
    }
}

// Events the instrument reports through the callback reach the MIDI output at the frame of the
// message that caused them, tuned by the keys in use at that moment.
void Plugin::playMidi(const uint8_t* message, uint32_t size, uint32_t frame) noexcept {
    instrument_->play(message, size, frame, [this, frame](const audio::voices::NoteEvent& event) {
        notesOut_.told(event, frame, sound_.firstNote, instrument_->keys(), mtsOut_);
    });
}

void Plugin::run(uint32_t frames) noexcept {
    auto* left = static_cast<float*>(ports[kLeftOut]);
    auto* right = static_cast<float*>(ports[kRightOut]);
    // Without both audio buffers the block is skipped before any state changes, so port changes
    // and owed tunings wait for a block that has them.
    if (left == nullptr || right == nullptr) {
        return;
    }
    // Comes before the test of keysChanged_ below, so that a moved first note is told in this same
    // block.
    readSound();
    readKeyboard();
    // Each value is atomic by itself, but not the set: a save() during this loop may see some of
    // this block's values beside some of the last one's.
    for (uint32_t c = 0; c < kControlCount; ++c) {
        saved_.values[c].store(control(c), std::memory_order_relaxed);
    }
    mtsOut_.begin(static_cast<LV2_Atom_Sequence*>(ports[kMidiOut]));
    patchOut_.begin(static_cast<LV2_Atom_Sequence*>(ports[kNotifyOut]));
    // Sent before the input is read, so that notes starting at frame 0 come after the new tunings
    // and the sequence stays in time order.
    if (keysChanged_) {
        mtsOut_.retuneAll(0, sound_.firstNote, instrument_->keys());
        keysChanged_ = false;
    }
    if (pathToTell_) {
        patchOut_.setPath(0, uris_.sessionParameter, path_.data(), pathBytes_);
        pathToTell_ = false;
    }
    instrument_->begin(left, right, frames);
    // A change of map silences the notes from the block's start.
    readKeyboardMap();
    if (const void* in = ports[kControlIn]) {
        forEachEvent(in, [this, frames](int64_t time, const LV2_Atom& atom, const uint8_t* body) {
            // Times outside the block are pulled to its ends: with 256 frames, -3 becomes 0 and
            // 300 becomes 256.
            const auto frame = static_cast<uint32_t>(time < 0 ? 0 : time > frames ? frames : time);
            if (atom.type == uris_.midiEvent) {
                playMidi(body, atom.size, frame);
            } else {
                handleMessage(atom, body, frame);
            }
        });
    }
    instrument_->finish();
    mtsOut_.finish();
    patchOut_.finish();
    if (auto* latency = static_cast<float*>(ports[kLatencyOut])) {
        *latency = static_cast<float>(instrument_->latency());
    }
}

void Plugin::respond(const WorkResponse& response, const uint8_t* path) noexcept {
    // Cleared even when the retune changed nothing; left set, it would hold back later retunes in
    // readKeyboard().
    if (response.kind == WorkRequest::Kind::Retune) {
        retuneInFlight_ = false;
    }
    // Applies to a loaded file as well as a retune. seen_ stays as it is, so ports that have not
    // moved start no new retune over a loaded keyboard.
    if (response.done) {
        instrument_->setKeys(response.keys);
        keysChanged_ = true;
    }
    if (response.done && response.kind == WorkRequest::Kind::LoadFile &&
        response.pathBytes <= path_.size()) {
        std::memcpy(path_.data(), path, response.pathBytes);
        pathBytes_ = response.pathBytes;
        pathToTell_ = true;
    }
}

}  // namespace lv2plugin
