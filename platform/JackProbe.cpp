/*
 * Finds out whether a JACK server runs by opening a throwaway client and closing it at once;
 * libjack's error and info messages stay silenced afterwards.
 */
#include "platform/JackProbe.h"

#include <jack/jack.h>

namespace platform {
namespace {

void silentJackMessage(const char*) {}

}  // namespace

bool jackServerAnswers() {
    jack_set_error_function(silentJackMessage);
    jack_set_info_function(silentJackMessage);
    jack_status_t status{};
    jack_client_t* client = jack_client_open("justkeys-probe", JackNoStartServer, &status);
    if (client == nullptr) {
        return false;
    }
    jack_client_close(client);
    return true;
}

}  // namespace platform
