/*
 * Tries a connection and then a corked record stream, and reads the permission from the error code
 * of the step that fails.
 */
#include "AurenAudio/Capture/MicrophonePermission.hpp"

#include <pulse/def.h>

#include <memory>

#include "AurenAudio/Capture/PulseConnection.hpp"
#include "AurenAudio/Capture/PulseRecordStream.hpp"

namespace auren {

std::string MicrophonePermission::status() {
    std::unique_ptr<PulseConnection> connection;
    try {
        connection = std::make_unique<PulseConnection>("Murmel permission check", "auren.permission");
    } catch (const PulseError& error) {
        return error.code() == PA_ERR_ACCESS ? "denied" : "unknown";
    }
    PulseRecordStream::Options options;
    options.name = "Permission check";
    options.corked = true;
    PulseRecordStream stream(*connection, options, nullptr, nullptr);
    try {
        stream.start();
    } catch (const PulseError& error) {
        // Other failures fall through to "authorized", because the server answered and did not
        // refuse access.
        if (error.code() == PA_ERR_ACCESS) return "denied";
    }
    return "authorized";
}

// "unknown" passes too, so a sound server that does not answer is not reported as a refusal.
bool MicrophonePermission::request() { return status() != "denied"; }

}  // namespace auren
