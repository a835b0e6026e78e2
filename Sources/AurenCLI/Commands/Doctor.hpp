#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AurenCLI/Commands/DoctorSources.hpp"
#include "AurenCLI/Entry/Command.hpp"
#include "AurenCore/TextRepair/DeepTranscriptionModel.hpp"
#include "AurenCore/TextRepair/TidyModel.hpp"
#include "AurenDiarization/ModelInstallStatus.hpp"
#include "AurenMeeting/Live/Doctor/DoctorReport.hpp"

namespace auren {

// murmel doctor [--json] [--locale <locale>]
//
// Tells what this computer offers the tool without asking for anything: the
// system, the microphone, system audio and synthetic input, the local
// language model, the voices, both live recognizer back ends with their
// locales, the asset state of one locale, the sessions folder and the install
// state of the downloadable models. Prints a text report with the setup
// commands that would fix what is missing, or with --json the DoctorReport
// alone. Ends with 0 whatever it finds.
class Doctor final : public Command {
public:
    static constexpr const char* name = "doctor";
    static constexpr const char* abstract = "Inspect local capabilities without requesting permissions.";

    // What one run found, every line of the text and every key of the JSON
    // made from it: the report and what its text needs beyond it (the
    // speaker models' state with the files that differ, the sound server,
    // the X11 display).
    struct Findings {
        DoctorReport report;
        ModelInstallStatus speakerModels;
        // Whether a sound server answers; without one the microphone is
        // "unknown" and there is no system audio.
        bool soundServer = false;
        // The X11 display DISPLAY names, empty when it is unset; whether it
        // opens; whether its screen can be captured. Synthetic typing is the
        // report's accessibilityPermission, never granted without a display.
        std::string display;
        bool displayOpens = false;
        bool waylandSession = false;
        bool screenCapture = false;
        // The deep transcription model set-up installs and transcripts are
        // made with, as messages name it ("Whisper tiny" for a file of the
        // user's own).
        std::string deepTranscriptionModelName = std::string(DeepTranscriptionModel::displayName);
        // DoctorSources::deepTranscriptionModelOption.
        std::string deepTranscriptionModelOption;
        // The installed Tidy Up model as its install named it (another chat
        // model of the user's goes by its own name); the pinned model's name
        // while none is installed.
        std::string tidyModelName = std::string(TidyModel::displayName);
    };

    explicit Doctor(DoctorSources sources);

    void configure(CLI::App& app) override;
    void run() override;

    // Reads every source once, one after the other. The locale is `locale`
    // as typed, else the speech back end's supported locale closest to the
    // user's preferred languages ("en-CA" when none is).
    static Findings gather(const DoctorSources& sources, const std::optional<std::string>& locale);

    // The text report, one entry a line, without line feeds.
    static std::vector<std::string> textLines(const Findings& findings);

    // The line that says how to get the report's locale recognised: the
    // back end whose locale list knows it (the same identifier, else the
    // same language; speech first) and that back end's asset state, which
    // tells whether there is anything left to install.
    static std::string localeHint(const DoctorReport& report);

private:
    DoctorSources sources_;
    std::optional<std::string> locale_;
    bool json_ = false;
};

}  // namespace auren
