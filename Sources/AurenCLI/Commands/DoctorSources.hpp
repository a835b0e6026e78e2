#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "AurenCLI/Commands/VoiceSupport.hpp"
#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/TextRepair/DeepModelStatus.hpp"
#include "AurenDiarization/ModelInstallStatus.hpp"
#include "AurenSpeech/Service/SpeechService.hpp"

namespace auren {

// The local language model as the doctor reports it: its availability in
// words ("available", or "unavailable" with the reason in parentheses) and
// the context length it was trained with, known only while it is available.
struct LocalModelState {
    std::string availability;
    std::optional<std::int64_t> contextSize;
};

// Where the doctor reads each thing it reports, one function each, so that
// its tests can bind any of them. None of them asks the user anything or
// changes anything; none fails (an unknown answer is a value).
struct DoctorSources {
    SpeechService speech;
    VoiceSupport voices;
    // Read for the preferred languages that choose the default locale, for
    // the X11 display's name (DISPLAY) and for a Wayland session
    // (XDG_SESSION_TYPE).
    Environment environment;
    std::function<std::string()> operatingSystem;
    // "authorized", "denied", or "unknown" when no sound server answers.
    std::function<std::string()> microphone;
    // Whether the sound server's default output has a monitor to record.
    std::function<bool()> systemAudio;
    // Whether the X11 display opens; whether its screen can be captured;
    // whether it offers XTEST for synthetic typing. Only asked while DISPLAY
    // names a display, the last two only once it opens.
    std::function<bool()> display;
    std::function<bool()> screenCapture;
    std::function<bool()> accessibility;
    std::function<LocalModelState()> localModel;
    std::function<ModelInstallStatus()> speakerModels;
    std::function<DeepModelStatus()> deepTranscriptionModel;
    // How messages name that model (WhisperModelChoice::displayName); unset:
    // the built-in model's name.
    std::function<std::string()> deepTranscriptionModelName;
    // What `setup --whisper` needs to install that model again when it is a
    // model of the table other than the built-in one ("--model tiny (about
    // 75 MB)"); unset or empty: nothing more.
    std::function<std::string()> deepTranscriptionModelOption;
    std::function<DeepModelStatus()> tidyModel;
    // The installed Tidy Up model's recorded name; unset or empty: the
    // pinned model's name.
    std::function<std::string()> tidyModelName;
    std::function<std::string()> sessionsDirectory;

    // This computer: the live speech engine, the sound server, the X11
    // display, the installed models under the support folder.
    static DoctorSources live();

    // The system's name from the text of an os-release file: PRETTY_NAME,
    // else NAME, else "Linux"; shell quoting and its backslash escapes
    // removed.
    static std::string operatingSystemName(std::string_view osRelease);
};

}  // namespace auren
