/*
 * Reports what the computer offers the tool, as text or as JSON. A run first gathers findings by
 * asking the injected sources, then either prints the report as JSON or turns the findings into
 * text lines. The formatting helpers work from the findings alone and ask no source, so what they
 * print depends only on what was gathered. Checks that rest on a sound server or an X11 display
 * are skipped when that is absent, and the text then names the missing piece as the reason.
 */
#include "AurenCLI/Commands/Doctor.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <optional>

#include "AurenCLI/Console/Console.hpp"
#include "AurenCore/Dictation/DictationLanguage.hpp"
#include "AurenCore/Dictation/RecognizerLocales.hpp"
#include "AurenCore/TextRepair/DeepTranscriptionModel.hpp"
#include "AurenCore/TextRepair/TidyModel.hpp"

namespace auren {

namespace {

// The most locales a line names one by one; a longer list (every region of
// the deep transcription model's languages) is counted, --json lists it.
constexpr std::size_t doctorShownLocales = 8;

// "speech: available; installed locales: en-US, fr-CA"; a dictation list
// that is the speech one is said to be so rather than printed again.
std::string doctorBackendLine(const SpeechCapabilities& capabilities, const SpeechCapabilities* speech = nullptr) {
    const std::vector<std::string>& locales = capabilities.installedLocales;
    std::string installed;
    // Two empty lists are not called the same, so a back end without locales shows an empty list
    // rather than pointing at another one.
    if (speech != nullptr && !locales.empty() && locales == speech->installedLocales) {
        installed = "the same as speech";
    } else {
        for (std::size_t index = 0; index < locales.size() && index < doctorShownLocales; ++index) {
            if (!installed.empty()) installed += ", ";
            installed += locales[index];
        }
        // Eight locales are still listed in full; ten are printed as "10 (", the first eight, then
        // "and 2 more" with the pointer to --json.
        if (locales.size() > doctorShownLocales) {
            installed = std::to_string(locales.size()) + " (" + installed + " and " +
                        std::to_string(locales.size() - doctorShownLocales) + " more; murmel doctor --json lists them)";
        }
    }
    return std::string(capabilities.backend == SpeechBackend::speech ? "speech" : "dictation") + ": " +
           (capabilities.isAvailable ? "available" : "unavailable") + "; installed locales: " + installed;
}

bool doctorListHolds(const std::vector<std::string>& list, const std::string& locale) {
    return std::find(list.begin(), list.end(), locale) != list.end();
}

bool doctorListSpeaks(const std::vector<std::string>& list, const std::string& locale) {
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& entry) { return DictationLanguage::sameLanguage(entry, locale); });
}

// The back end whose list knows a locale: the same identifier, speech
// first, else the same language, speech first.
std::optional<SpeechBackend> doctorKnownBackend(const RecognizerLocales& lists, const std::string& locale) {
    // The locale is brought to identifier form first, because the exact comparison below is a
    // plain string match.
    const std::string wanted = DictationLanguage::identifier(locale);
    if (doctorListHolds(lists.speech, wanted)) return SpeechBackend::speech;
    // An exact match in dictation comes before a mere language match in speech: if speech lists
    // fr-FR and dictation fr-CA, then fr-CA resolves to dictation.
    if (doctorListHolds(lists.dictation, wanted)) return SpeechBackend::dictation;
    if (doctorListSpeaks(lists.speech, wanted)) return SpeechBackend::speech;
    if (doctorListSpeaks(lists.dictation, wanted)) return SpeechBackend::dictation;
    return std::nullopt;
}

const std::string doctorNoSoundServer = "no PulseAudio or PipeWire sound server answers";

std::string doctorMicrophoneState(const Doctor::Findings& findings) {
    // Tested first so that the line gives the reason instead of the bare "unknown" the report
    // holds in this case.
    if (!findings.soundServer) return "unknown (" + doctorNoSoundServer + ")";
    return findings.report.microphone;
}

std::string doctorSystemAudioState(const Doctor::Findings& findings) {
    // Without a sound server the permission is false as well, so testing it first would wrongly
    // blame the monitor.
    if (!findings.soundServer) return "unknown (" + doctorNoSoundServer + ")";
    if (findings.report.systemAudioPermission) return "available (the default output's monitor)";
    return "unavailable (no monitor of the default output can be recorded)";
}

// Why nothing can be done on the X11 display; none once it opens.
std::optional<std::string> doctorDisplayProblem(const Doctor::Findings& findings) {
    if (findings.display.empty()) return "no X11 display: DISPLAY is not set";
    if (!findings.displayOpens) return "X11 display " + findings.display + " cannot be opened";
    return std::nullopt;
}

// Reasons go from the most basic to the most specific, and the first that applies is given. The
// Wayland session merely explains a failed capture: if the screen can be read, the state is
// "available" even there.
std::string doctorScreenCaptureState(const Doctor::Findings& findings) {
    if (const auto problem = doctorDisplayProblem(findings)) return "unavailable (" + *problem + ")";
    if (findings.screenCapture) return "available (X11 display " + findings.display + ")";
    if (findings.waylandSession) return "unavailable (a Wayland session: only an X11 session's screen can be captured)";
    return "unavailable (the screen of X11 display " + findings.display + " cannot be read)";
}

std::string doctorSyntheticTypingState(const Doctor::Findings& findings) {
    if (const auto problem = doctorDisplayProblem(findings)) return "unavailable (" + *problem + ")";
    // The report's accessibility permission stands for the XTEST extension here, so with the
    // display already known to open, false is put down to the missing extension.
    if (findings.report.accessibilityPermission) return "available (XTEST on X11 display " + findings.display + ")";
    return "unavailable (X11 display " + findings.display + " has no XTEST extension)";
}

// A missing variable reads as an empty string, so DISPLAY unset and DISPLAY set to nothing are
// treated alike.
std::string doctorVariable(const Environment& environment, const std::string& name) {
    const auto entry = environment.find(name);
    return entry == environment.end() ? std::string() : entry->second;
}

}  // namespace

Doctor::Doctor(DoctorSources sources) : sources_(std::move(sources)) {}

void Doctor::configure(CLI::App& app) {
    app.add_flag("--json", json_, "Print machine-readable JSON.");
    // locale_ stays unset unless the option is given, which is how gather() knows to choose a
    // default. The parser keeps references to this object, so it must outlive the parsing.
    app.add_option_function<std::string>(
           "--locale", [this](const std::string& value) { locale_ = value; },
           "Check model readiness for this locale. Default: the speech locale closest to your preferred "
           "languages, else en-CA.")
        ->type_name("<locale>");
}

Doctor::Findings Doctor::gather(const DoctorSources& sources, const std::optional<std::string>& locale) {
    Findings findings;
    DoctorReport& report = findings.report;
    // Speech comes first because its supported locales are needed to choose the default locale,
    // which the asset queries further down need in turn.
    report.speech = sources.speech.capabilities(SpeechBackend::speech, {});
    report.locale =
        locale ? *locale : DictationLanguage::preferredForSystem(report.speech.supportedLocales, sources.environment);
    report.dictation = sources.speech.capabilities(SpeechBackend::dictation, {});
    const LocalModelState localModel = sources.localModel();
    findings.speakerModels = sources.speakerModels();
    report.speakerModels = findings.speakerModels.doctorValue();
    report.deepTranscriptionModel = sources.deepTranscriptionModel();
    // These name sources may be left unset; the findings then keep the defaults they were built
    // with.
    if (sources.deepTranscriptionModelName) findings.deepTranscriptionModelName = sources.deepTranscriptionModelName();
    if (sources.deepTranscriptionModelOption) findings.deepTranscriptionModelOption = sources.deepTranscriptionModelOption();
    if (sources.tidyModelName) {
        // An empty name counts as no answer and leaves the built-in model's name in place.
        if (std::string name = sources.tidyModelName(); !name.empty()) findings.tidyModelName = std::move(name);
    }
    report.os = sources.operatingSystem();
    // The microphone's state is unknown only when no sound server answers.
    report.microphone = sources.microphone();
    // The sound server is not asked about separately: exactly the text "unknown" means that none
    // answers, so a change to that word in the source must be made here too.
    findings.soundServer = report.microphone != "unknown";
    // The short circuit leaves the system audio source unasked when there is no server to answer
    // it.
    report.systemAudioPermission = findings.soundServer && sources.systemAudio();
    findings.display = doctorVariable(sources.environment, "DISPLAY");
    findings.waylandSession = doctorVariable(sources.environment, "XDG_SESSION_TYPE") == "wayland";
    // Each step depends on the one before: DISPLAY must be set before the display is tried, and it
    // must open before screen capture and synthetic typing are probed. A false early on settles
    // the later ones without a call.
    findings.displayOpens = !findings.display.empty() && sources.display();
    findings.screenCapture = findings.displayOpens && sources.screenCapture();
    report.accessibilityPermission = findings.displayOpens && sources.accessibility();
    report.foundationModel = localModel.availability;
    report.contextSize = localModel.contextSize;
    report.voiceCount = sources.voices.systemVoiceCount();
    // Both back ends are asked about the one locale settled above, whichever of them supports it;
    // localeHint() later picks the status that matters.
    report.speechAssetStatus = sources.speech.assetStatusOrUnknown(report.locale, SpeechBackend::speech, {});
    report.dictationAssetStatus = sources.speech.assetStatusOrUnknown(report.locale, SpeechBackend::dictation, {});
    report.sessionsDirectory = sources.sessionsDirectory();
    report.naturalVoices = sources.voices.naturalVoices();
    report.tidyModel = sources.tidyModel();
    return findings;
}

std::string Doctor::localeHint(const DoctorReport& report) {
    const RecognizerLocales lists(report.speech.supportedLocales, report.dictation.supportedLocales);
    if (const auto backend = doctorKnownBackend(lists, report.locale)) {
        const bool dictation = *backend == SpeechBackend::dictation;
        // Only the exact status "installed" counts as done; any other, an unknown one included,
        // leads to the setup command.
        if ((dictation ? report.dictationAssetStatus : report.speechAssetStatus) == "installed") {
            return "Transcription assets for " + report.locale + " are installed" +
                   (dictation ? " for dictation." : ".");
        }
        // Speech needs no option in the command, while dictation has to be named: a locale known
        // to dictation alone gives "murmel setup --locale", the locale, then "--backend
        // dictation".
        return "Install transcription assets with: murmel setup --locale " + report.locale +
               (dictation ? " --backend dictation" : "");
    }
    // Lack of support is stated only when both lists have entries. If either is empty, the locale
    // might have been in it, so the answer stays open and a retry is suggested.
    if (!lists.speech.empty() && !lists.dictation.empty()) return "No live recognizer supports " + report.locale + ".";
    return "Language lists are incomplete; retry doctor for an installation command.";
}

std::vector<std::string> Doctor::textLines(const Findings& findings) {
    const DoctorReport& report = findings.report;
    std::vector<std::string> lines{
        "Murmel — local capability report",
        "System: " + report.os,
        "Microphone: " + doctorMicrophoneState(findings),
        "System audio: " + doctorSystemAudioState(findings),
        "Screen capture: " + doctorScreenCaptureState(findings),
        "Synthetic typing: " + doctorSyntheticTypingState(findings),
        "On-device language model: " + report.foundationModel,
    };
    // The context size is optional, and without it the line is left out instead of showing a
    // placeholder.
    if (report.contextSize) lines.push_back("Model context: " + std::to_string(*report.contextSize) + " tokens");
    lines.push_back("Available voices: " + std::to_string(report.voiceCount));
    lines.push_back(doctorBackendLine(report.speech));
    // Passing the speech capabilities lets this line say "the same as speech" when the installed
    // locales match in content and order.
    lines.push_back(doctorBackendLine(report.dictation, &report.speech));
    lines.push_back(report.locale + " configured assets: speech=" + report.speechAssetStatus +
                    ", dictation=" + report.dictationAssetStatus);
    lines.push_back("Sessions: " + report.sessionsDirectory);
    lines.push_back("Speaker models: " + findings.speakerModels.summary());
    lines.push_back("Deep transcription model (" + findings.deepTranscriptionModelName +
                    "): " + std::string(summary(report.deepTranscriptionModel)));
    for (const NaturalVoicePack pack : naturalVoicePacks) {
        // "unknown" stands both when no voice report exists at all and when the report has no
        // entry for this pack, so each pack gets a line either way.
        std::string state = "unknown";
        if (report.naturalVoices) {
            const auto entry = report.naturalVoices->find(std::string(naturalVoicePackRawValue(pack)));
            if (entry != report.naturalVoices->end()) state = summary(entry->second);
        }
        lines.push_back("Natural voices (" + std::string(naturalVoicePackLanguageName(pack)) + "): " + state);
    }
    lines.push_back("Tidy Up model (" + findings.tidyModelName +
                    "): " + (report.tidyModel ? std::string(summary(*report.tidyModel)) : "unknown"));
    // The lines up to here describe the present state; from here on they tell the user what to do
    // next.
    lines.push_back(localeHint(report));
    // Any state other than verified brings up the command, so a damaged or partial install gets it
    // as well as a missing one.
    if (findings.speakerModels.kind != ModelInstallStatus::Kind::verified) {
        lines.emplace_back("Install speaker models with: murmel setup --speakers");
    }
    if (report.deepTranscriptionModel == DeepModelStatus::notInstalled) {
        // The size is the built-in model's download, or that of the model of the table set up last; a file
        // of the user's own is copied.
        const bool builtIn = findings.deepTranscriptionModelName == DeepTranscriptionModel::displayName;
        const std::string& option = findings.deepTranscriptionModelOption;
        // A set option wins and is appended to the command, so no size is shown with it. Without
        // one, the size appears for the built-in model, and any other model gets the bare command.
        const std::string how = !option.empty() ? " " + option : builtIn ? " (about 1.6 GB)" : "";
        lines.emplace_back("Install the deep transcription model with: murmel setup --whisper" + how);
    }
    // An unset state does not equal notInstalled, so a model reported as unknown above gets no
    // install command.
    if (report.tidyModel == DeepModelStatus::notInstalled) {
        lines.emplace_back("Install the Tidy Up model with: murmel setup --tidy-model (about 5.7 GB)");
    }
    return lines;
}

void Doctor::run() {
    // Everything is gathered before the output format is looked at, so both formats cost the same
    // probes and a source that throws does so before anything is printed.
    const Findings findings = gather(sources_, locale_);
    if (json_) {
        Console::json(findings.report);
        return;
    }
    for (const auto& line : textLines(findings)) Console::out(line);
}

}  // namespace auren
