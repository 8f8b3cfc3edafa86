#include <QByteArray>
#include <QString>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lv2/Plugin.h"
#include "platform/Log.h"

// The plugin's work off the audio thread: the keyboard computed for the ports or read from a
// session file by the worker, and the whole keyboard kept in the host's state as a session.
namespace lv2plugin {

namespace {

// The keyboard ports' values as text, "v v v ..." in control order, so that a restored state
// knows which port values its keyboard was made with.
std::string portsText(const SavedControls& saved) {
    std::string text;
    for (uint32_t c = 0; c < static_cast<uint32_t>(Control::FirstNote); ++c) {
        char number[32];
        std::snprintf(number, sizeof number, "%.9g ",
                      static_cast<double>(saved.values[c].load(std::memory_order_relaxed)));
        text += number;
    }
    return text;
}

// False, with nothing changed, unless the text holds a number for every keyboard port.
bool portsOfText(const char* text, uint32_t size, KeyboardValues& out) {
    std::array<float, kControlCount> raw{};
    const std::string copy(text, strnlen(text, size));
    const char* at = copy.c_str();
    for (uint32_t c = 0; c < static_cast<uint32_t>(Control::FirstNote); ++c) {
        char* end = nullptr;
        raw[c] = std::strtof(at, &end);
        if (end == at) {
            return false;
        }
        at = end;
    }
    out = keyboardOfPorts([&raw](uint32_t c) { return raw[c]; });
    return true;
}

}  // namespace

LV2_Worker_Status Plugin::work(LV2_Worker_Respond_Function respondTo, LV2_Worker_Respond_Handle to,
                               uint32_t size, const void* data) {
    WorkRequest request;
    if (size < sizeof request) {
        return LV2_WORKER_ERR_UNKNOWN;
    }
    std::memcpy(&request, data, sizeof request);
    WorkResponse response;
    response.kind = request.kind;
    std::optional<audio::voices::KeyFrequencies> keys;
    if (request.kind == WorkRequest::Kind::Retune) {
        keys = keeper_.applyPorts(request.keyboard);
    } else if (request.kind == WorkRequest::Kind::LoadFile && request.pathBytes <= kLongestPath &&
               size == sizeof request + request.pathBytes) {
        const QString path = QString::fromUtf8(static_cast<const char*>(data) + sizeof request,
                                               static_cast<qsizetype>(request.pathBytes));
        QString error;
        keys = keeper_.adoptFile(path, error);
        if (!keys) {
            platform::logLine(error.toStdString());
        }
    } else {
        return LV2_WORKER_ERR_UNKNOWN;
    }
    if (!keys) {
        return respondTo(to, sizeof response, &response);
    }
    response.done = true;
    response.keys = *keys;
    // The file's path goes back with its keys, for the plugin to tell the host; a path so long
    // that the host's ring might refuse the response is left out, the keys mattering more.
    if (request.kind != WorkRequest::Kind::LoadFile || request.pathBytes > kLongestToldPath) {
        return respondTo(to, sizeof response, &response);
    }
    response.pathBytes = request.pathBytes;
    std::vector<uint8_t> reply(sizeof response + request.pathBytes);
    std::memcpy(reply.data(), &response, sizeof response);
    std::memcpy(reply.data() + sizeof response, static_cast<const uint8_t*>(data) + sizeof request,
                request.pathBytes);
    return respondTo(to, static_cast<uint32_t>(reply.size()), reply.data());
}

LV2_State_Status Plugin::save(LV2_State_Store_Function store, LV2_State_Handle handle) {
    auto value = [this](Control c) {
        const auto index = static_cast<uint32_t>(c);
        return portValue(index, saved_.values[index].load(std::memory_order_relaxed));
    };
    facts::SoundSettings sound;
    sound.noteMode = facts::NoteMode::Held;
    sound.timbre = static_cast<facts::Timbre>(static_cast<uint8_t>(value(Control::Timbre)));
    sound.attackMs = value(Control::Attack);
    sound.releaseMs = value(Control::Release);
    sound.glideMs = value(Control::Glide);
    const QByteArray json = keeper_.json(value(Control::Volume), sound);
    // Strings are stored with their terminator.
    const auto flags = static_cast<uint32_t>(LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    LV2_State_Status status = store(handle, uris_.stateSession, json.constData(),
                                    static_cast<size_t>(json.size()) + 1, uris_.atomString, flags);
    if (status != LV2_STATE_SUCCESS) {
        return status;
    }
    const std::string portText = portsText(saved_);
    return store(handle, uris_.statePorts, portText.c_str(), portText.size() + 1, uris_.atomString,
                 flags);
}

LV2_State_Status Plugin::restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) {
    size_t size = 0;
    uint32_t type = 0;
    uint32_t flags = 0;
    const void* data = retrieve(handle, uris_.stateSession, &size, &type, &flags);
    if (data == nullptr) {
        return LV2_STATE_ERR_NO_PROPERTY;
    }
    if (type != uris_.atomString) {
        return LV2_STATE_ERR_BAD_TYPE;
    }
    const auto* text = static_cast<const char*>(data);
    const QByteArray json(text, static_cast<qsizetype>(strnlen(text, size)));
    QString error;
    const std::optional<audio::voices::KeyFrequencies> keys =
        keeper_.adoptJson(json, QStringLiteral("the host's state"), error);
    if (!keys) {
        platform::logLine(error.toStdString());
        return LV2_STATE_ERR_UNKNOWN;
    }
    // restore() never overlaps run(), so the audio thread's values may be set here.
    instrument_->setKeys(*keys);
    keysChanged_ = true;
    retunePending_ = false;
    pathBytes_ = 0;  // the state's keyboard is no file's
    pathToTell_ = false;
    // The ports the keyboard was made with: while they stay, the keyboard restored sounds, even
    // one a session file gave that the ports cannot express.
    const KeyboardValues kept = keeper_.values();
    seen_ = keyboardOfPorts([&kept](uint32_t c) { return portOfKeyboard(kept, c); });
    const void* portData = retrieve(handle, uris_.statePorts, &size, &type, &flags);
    KeyboardValues fromPorts;
    if (portData != nullptr && type == uris_.atomString &&
        portsOfText(static_cast<const char*>(portData), static_cast<uint32_t>(size), fromPorts)) {
        seen_ = fromPorts;
    }
    return LV2_STATE_SUCCESS;
}

}  // namespace lv2plugin
