/*
 * Turns a text into speech that is either played or saved. run() reads the text, route() picks a
 * voice and packs everything the render needs into a RenderStep, and then play() or save() calls
 * that step with the output file. The step hides whether a system or a natural voice does the
 * work, so playing and saving are the same for both. Options are parsed straight into the members,
 * which validate() checks before the values are relied on. The services are held partly by raw
 * pointer and must outlive the command and its steps.
 */
#include "AurenCLI/Commands/Say/Say.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>

#include <CLI/CLI.hpp>

#include <cerrno>
#include <charconv>
#include <exception>
#include <utility>

#include "AurenCLI/Commands/Say/SayHelperGuard.hpp"
#include "AurenCLI/Commands/Say/SayNaturalRoute.hpp"
#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Console/ReadText.hpp"
#include "AurenCLI/Entry/CommandErrors.hpp"
#include "AurenCLI/Entry/CommandPath.hpp"
#include "AurenCLI/Entry/Discussion.hpp"
#include "AurenCLI/Voices/NaturalVoicesCLI.hpp"
#include "AurenCLI/Voices/SpeechRateOption.hpp"
#include "AurenContent/Documents/DocumentText.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenStorage/Files/PrivateTemporaryFolder.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Files/TreeRemoval.hpp"
#include "AurenSynthesis/NaturalHelper/NaturalOutputLock.hpp"
#include "AurenSynthesis/SystemVoices/NativeSpeechRenderer.hpp"
#include "AurenSynthesis/Voices/NaturalVoiceCatalog.hpp"

namespace auren {

namespace {

const char* const sayDiscussionText =
    "A natural voice (murmel voices list, quality \"natural\") reads one paragraph at a time; each paragraph is "
    "heard back by the live recognizer and rendered again, or read by a system voice, when it does not match the "
    "text (AUREN_NATURAL_CHECK=0 turns the check off).";

// Whether a typed voice names a natural voice of the catalogue, read from
// the catalogue alone (no pack is looked at).
bool sayNamesCatalogueVoice(const std::string& query) {
    // Accepts an identifier as well as whatever name the catalogue's match() recognises, since the
    // value is still as the user typed it.
    return NaturalVoiceCatalog::isNatural(query) || NaturalVoiceCatalog::match(query).has_value();
}

// A terminating signal ends a helper at once, whatever the process was
// started with: its lock goes with it and the app cleans up.
void sayEndOnTermination() {
    struct sigaction action {};
    // An ignored signal stays ignored across exec, so the default action is set again here; the
    // blocked mask is inherited too and is dealt with below.
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    // Only SIGTERM is unblocked; the rest of the calling thread's mask stays as it was. Threads
    // started from this one afterwards inherit the changed mask.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace

Say::Services Say::Services::live(const SystemEnv& env) {
    Services services;
    // The environment is kept by address here and by reference in lockFolder below, so it must
    // outlive the services. The input descriptor is not set and keeps its default, standard input.
    services.env = &env;
    services.environment = processEnvironment();
    services.voices = VoiceResolution::Services::live(env);
    services.natural = &NaturalVoicesCLI::process();
    services.out = [](const std::string& line) { Console::out(line); };
    services.err = [](const std::string& line) { Console::err(line); };
    services.play = [](const SpeechPlayback::PlayRequest& request) { return SpeechPlayback::play(request); };
    services.parentProcess = [] { return ::getppid(); };
    services.lockFolder = [&env] { return NaturalOutputLock::folder(env); };
    return services;
}

Say::Say(Services services) : services_(std::move(services)) {}

// Binds the options to members, by reference or through callbacks that capture this, so the
// command must stay at the same address until parsing is done. Options with an empty group name
// are still parsed but are left out of CLI11's help; they serve the app that starts this command
// as its helper.
void Say::configure(CLI::App& app) {
    app.add_option("text", words_, "Text to speak; reads UTF-8 stdin when omitted.")->type_name("<text>");
    app.add_option_function<std::string>(
           "-o,--output", [this](const std::string& value) { output_ = value; },
           "Save to .m4a, .wav, or .caf instead of playing.")
        ->type_name("<output>");
    SpeechRateOption::addVoice(app, voice_);
    SpeechRateOption::addRate(app, rate_);
    app.add_option_function<std::string>(
           "--text-file", [this](const std::string& value) { textFile_ = value; },
           "Read the text from this UTF-8 file instead of the arguments or stdin.")
        ->type_name("<text-file>");
    app.add_option_function<std::string>(
           "--scratch-directory", [this](const std::string& value) { scratchDirectory_ = value; },
           "An existing folder for a natural voice's temporary files.")
        ->type_name("<scratch-directory>")
        ->group("");
    app.add_option_function<std::string>(
           "--fallback-voice", [this](const std::string& value) { fallbackVoice_ = value; },
           "A natural voice: the system voice a paragraph it fails is read with (empty: none was kept, today's "
           "best is used then).")
        ->type_name("<fallback-voice>")
        ->group("");
    app.add_option_function<std::string>(
           "--check", [this](const std::string& value) { check_ = value; },
           "A natural voice: on or off, whether paragraphs are heard back.")
        ->type_name("<check>")
        ->group("");
    app.add_option_function<std::string>(
           "--spoken-form", [this](const std::string& value) { spokenForm_ = value; },
           "A natural voice: on or off, whether the text is first rewritten as it is said (paths, units, ranges, "
           "numbers).")
        ->type_name("<spoken-form>")
        ->group("");
    app.add_option_function<std::int32_t>(
           "--parent-pid", [this](std::int32_t value) { parentPid_ = value; },
           "The process that started this: when it ends, the render stops and cleans up; another one still "
           "writing the same output is waited for.")
        ->type_name("<parent-pid>")
        ->group("");
    // default_str sets only the text that the help shows. The value itself is the initial value of
    // maxWait_, so the two have to be changed together.
    app.add_option("--max-wait", maxWait_, "Maximum seconds to wait for another Murmel playback.")
        ->type_name("<max-wait>")
        ->default_str("10.0");
    // Options are options wherever they stand, after the text too: `say hi
    // -o out.wav` saves, and a word the command does not know as an option
    // is refused rather than spoken. Text with words that begin with a dash
    // follows "--", after the options.
    setDiscussion(app, sayDiscussionText);
}

void Say::validate() {
    if (textFile_ && !words_.empty()) throw ValidationError("Give the text or --text-file, not both.");
    // The natural route later compares these switches with "on" alone and takes any other value as
    // off, so a misspelling has to be refused here.
    if (check_ && *check_ != "on" && *check_ != "off") throw ValidationError("--check must be on or off.");
    if (spokenForm_ && *spokenForm_ != "on" && *spokenForm_ != "off") {
        throw ValidationError("--spoken-form must be on or off.");
    }
}

std::string Say::text() const {
    if (textFile_) {
        // The limit is 16,777,216 bytes, which is 16 MiB.
        return DocumentText::readTextFile(commandPath(*textFile_).string(), maximumTextFileBytes);
    }
    return readText(words_, services_.input);
}

std::optional<std::filesystem::path> Say::scratch() const {
    if (!scratchDirectory_) return std::nullopt;
    // Throws for a value that is not a folder, so callers see either no option, a checked path or
    // an error.
    return SayNaturalRoute::checkedScratch(*scratchDirectory_);
}

// The returned step owns copies of the text, voice and rate and does not use this object. The
// renderer sits in a shared_ptr because a std::function needs a target that can be copied. The
// natural binding is captured as a raw pointer and must outlive the step; without one the
// pronunciation list is empty.
Say::RenderStep Say::systemStep(const std::string& text, std::optional<std::string> voice) const {
    NaturalVoicesCLI* natural = services_.natural;
    auto renderer = std::make_shared<NativeSpeechRenderer>(
        [natural] { return natural ? natural->pronunciations() : PronunciationList(); },
        services_.voices.systemVoices);
    return [renderer, text, voice = std::move(voice), rate = rate_](const std::filesystem::path& output,
                                                                    std::stop_token stop) {
        return renderer->render(SpeechRenderRequest{text, voice, rate, output}, std::move(stop));
    };
}

Say::RenderStep Say::route(const std::string& text) const {
    // Without --voice neither the catalogue nor the scratch folder is looked at.
    if (!voice_) return systemStep(text, std::nullopt);
    // A catalogue voice's scratch folder is checked before its pack is
    // looked at.
    std::optional<std::filesystem::path> checkedScratch;
    if (sayNamesCatalogueVoice(*voice_)) checkedScratch = scratch();
    const VoiceDescriptor voice = VoiceResolution(services_.voices).resolveVoice(voice_, std::nullopt, false);
    // The resolved identifier decides the route, not the typed name. A system voice is passed on
    // by its identifier, and the overrides for natural voices are then unused.
    if (!NaturalVoiceCatalog::isNatural(voice.id)) return systemStep(text, voice.id);
    // Reached with a path still unset when the typed name was not recognised above but resolved to
    // a natural voice, or when no scratch folder was given; in the second case this gives none
    // again.
    if (!checkedScratch) checkedScratch = scratch();
    SayNaturalRoute::Request request;
    request.natural = services_.natural;
    request.text = text;
    request.voiceIdentifier = voice.id;
    request.rate = rate_;
    request.scratch = checkedScratch;
    // These go along as typed and are applied to the voice's settings when the step is made.
    request.overrides = {fallbackVoice_, check_, spokenForm_};
    request.stats = SayNaturalRoute::printsStats(services_.environment);
    request.err = services_.err;
    request.env = services_.env;
    return SayNaturalRoute::step(request);
}

RenderedAudio Say::save(const RenderStep& step, const std::filesystem::path& output) const {
    // A default stop token can never ask for a stop, so an ordinary save runs until it ends or
    // fails.
    if (!parentPid_) return step(output, {});
    // Only the app's helper gets here: the app's signal ends it at once.
    sayEndOnTermination();
    SayHelperGuard::Request request;
    request.parent = static_cast<pid_t>(*parentPid_);
    request.parentProcess = services_.parentProcess;
    request.output = output;
    request.lockFolder = services_.lockFolder();
    if (scratchDirectory_) {
        // The clean-up needs a folder; one that is none has nothing to clean.
        try {
            request.scratch = scratch();
        } catch (const AurenError&) {
            // route() has already refused a bad folder for a natural voice. A system voice does
            // not use the folder, so a bad value must not make its render fail here.
            request.scratch.reset();
        }
    }
    request.temporary = PrivateTemporaryFolder::ensure(services_.environment, *services_.env);
    request.err = services_.err;
    request.env = services_.env;
    // The step runs inside this call, so the local request outlives the references that the guard
    // takes to it.
    return SayHelperGuard::run(request, step);
}

void Say::play(const RenderStep& step) const {
    const SystemEnv& env = *services_.env;
    const std::filesystem::path temporary = PrivateTemporaryFolder::ensure(services_.environment, env);
    // A fresh UUID gives each run its own folder, so playbacks at the same time do not share
    // "speech.m4a". The bare name is kept because the removal below takes it relative to the
    // temporary folder.
    const std::string name = "auren-say-" + newUUIDString();
    const std::filesystem::path folder = temporary / name;
    if (env.files.makeFolder(AT_FDCWD, folder.c_str(), 0700) != 0) {
        // errno is read for the message straight from the failed call; another system call placed
        // between the two could overwrite it.
        throw AurenError::io("Could not create " + folder.string() + ": " + systemReason(errno) + ".");
    }
    // Called on both ways out of the block below. Swallowing the removal's exception matters most
    // on the error path, where a new one would replace the render or playback error being
    // rethrown.
    const auto removeFolder = [&] {
        try {
            AtomicFile::removeTree({name}, temporary, env);
        } catch (const std::exception&) {
            // A play folder that cannot be removed is left behind.
        }
    };
    try {
        const RenderedAudio rendered = step(folder / "speech.m4a", {});
        SpeechPlayback::PlayRequest request{.file = rendered.url,
                                            .lock = {.maxWait = maxWait_, .folder = temporary, .stop = {},
                                                     .env = env}};
        // A false result means that the turn did not come within the wait. That is noted on
        // standard error and is not a failure: the folder is removed and the command ends
        // normally.
        if (!services_.play(request) && services_.err) services_.err(skippedNote(maxWait_));
    } catch (...) {
        removeFolder();
        throw;
    }
    removeFolder();
}

void Say::run() {
    const std::string spoken = text();
    // Text and voice are settled before any folder or output is made, so an error in either leaves
    // nothing to clean up.
    const RenderStep step = route(spoken);
    if (!output_) {
        play(step);
        return;
    }
    const RenderedAudio rendered = save(step, commandPath(*output_));
    // Prints the path reported by the renderer, and only once the save has succeeded.
    if (services_.out) services_.out(rendered.url.string());
}

std::string Say::doubleText(double value) {
    // The shortest form of a double takes at most 24 characters, so the buffer cannot run out and
    // the result's error code needs no check.
    char digits[64];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    std::string text(digits, result.ptr);
    // Only a bare integer gets a decimal: 10.0 comes out of to_chars as "10" and becomes "10.0",
    // while "2.5" and "1e-05" stay. The n in the search set keeps "inf" and "nan" from getting
    // one.
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

std::string Say::skippedNote(double maxWait) {
    return "Skipped speech because it waited longer than " + doubleText(maxWait) +
           " seconds in the playback queue.";
}

}  // namespace auren
