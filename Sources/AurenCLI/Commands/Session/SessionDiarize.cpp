/*
 * Turns the parsed options of a speaker labelling run into one request for the shared session
 * pipeline and prints what came back. Options land in members through configure, validate rejects
 * combinations that contradict each other, and run then calls request to build the pipeline's
 * input and the stored maker to build the diarizer. request relies on validate having passed,
 * since it does not check the counts again. The outcome's record, summary and exit code go to the
 * shared printer, which ends the command.
 */
#include "AurenCLI/Commands/Session/SessionDiarize.hpp"

#include <CLI/CLI.hpp>

#include <chrono>
#include <utility>

#include "AurenCLI/Commands/Session/PostProcessingOutcomePrinter.hpp"
#include "AurenCLI/Commands/Session/SessionPipelineRun.hpp"
#include "AurenCLI/Entry/CommandErrors.hpp"
#include "AurenCLI/Entry/Discussion.hpp"
#include "AurenCLI/Entry/OptionalOption.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenMeeting/Model/SessionModel/SessionLocator.hpp"

namespace auren {

// Stores a maker rather than a diarizer: nothing is built when the command object is constructed,
// because the engine settings are known only after parsing. The other constructor lets a caller
// supply its own maker, for example one that needs no installed models.
SessionDiarize::SessionDiarize()
    : SessionDiarize([](const std::map<std::string, std::string>& engineOverrides) {
          return makeDiarizer(engineOverrides, SystemEnv::host());
      }) {}

SessionDiarize::SessionDiarize(DiarizerMaker makeDiarizer) : makeDiarizer_(std::move(makeDiarizer)) {}

std::string SessionDiarize::discussion() {
    return "Exits 0 when speakers were labelled, 3 when the exports were written but speaker labelling was skipped "
           "or failed (the reason is printed), and 1 when nothing could be done. Without the speaker models (murmel "
           "setup --speakers) each track is labelled as one speaker (the microphone of a call as Me, the call's other "
           "side as System audio), and labels the meeting already has are kept; once the models are installed, "
           "labels made by track are replaced and their names carry over. Edited speaker labels are kept unless "
           "--force is given; names carry over to the new labels. For a meeting in several languages, a language "
           "missed before is detected first once it can be (its speech model is installed now). --force does not "
           "detect languages over edited labels; use murmel session languages --force for that.";
}

void SessionDiarize::configure(CLI::App& app) {
    setDiscussion(app, discussion());
    app.add_option("path", path_, "Path to a .auren folder, or a session ID.")->required()->type_name("<path>");
    app.add_flag("--force", force_,
                 "Relabel even when speaker labels were edited; names, links, and rejections carry over.");
    app.add_flag("--keep-transcript", keepTranscript_,
                 "Label speakers on the current transcript as it is, without detecting a meeting's languages again.");
    addOptional(app, "--speakers", speakers_, "The exact number of speakers.", "<n>");
    addOptional(app, "--min-speakers", minSpeakers_, "At least this many speakers.", "<n>");
    addOptional(app, "--max-speakers", maxSpeakers_, "At most this many speakers.", "<n>");
    // One option for both spellings, so that its results keep the order given.
    othersInRoom_ = app.add_flag("--others-in-room,!--no-others-in-room")
                        ->description("In a call, also label speakers on the microphone track because others share "
                                      "the room.")
                        ->disable_flag_override();
    app.add_flag("--keep-derived", keepDerived_, "Keep the rendered audio in derived/ afterwards.");
    app.add_flag("--after-recording", afterRecording_,
                 "Run as a recording's post-processing: wait up to 30 s for the recording to finish saving.");
    app.add_flag("--json", json_, "Print the post-processing record as JSON.");
    // The empty group keeps this option, and the two after it, out of the help text while they
    // still parse. The value stays text, limited to the two words checked here, because the engine
    // settings it joins are a map of strings.
    addOptional(app, "--exclusive-segments", exclusiveSegments_, "", "<true|false>")
        ->check(CLI::IsMember({"true", "false"}))
        ->group("");
    app.add_flag("--voice-data", voiceData_)->group("");
    addOptional(app, "--lease-fd", leaseFd_, "", "<fd>")->group("");
}

// Looks only at the parsed values, so a bad combination fails before the session is looked up.
void SessionDiarize::validate() {
    if (speakers_ && (minSpeakers_ || maxSpeakers_)) {
        throw ValidationError("Use --speakers, or --min-speakers and --max-speakers, not both.");
    }
    // Runs before the range comparison, so the comparison only sees counts of 1 or more. An option
    // that was not given is skipped, not treated as 0.
    for (const auto& count : {speakers_, minSpeakers_, maxSpeakers_}) {
        if (count && *count < 1) throw ValidationError("Speaker counts must be at least 1.");
    }
    // Equal bounds pass: a minimum of 3 with a maximum of 3 is accepted, while 4 with 2 is
    // refused. One bound alone is never compared.
    if (minSpeakers_ && maxSpeakers_ && *maxSpeakers_ < *minSpeakers_) {
        throw ValidationError("--min-speakers cannot be more than --max-speakers.");
    }
    if (leaseFd_ && *leaseFd_ < 0) throw ValidationError("--lease-fd must be a descriptor number.");
}

SessionDiarizeCommand::Request SessionDiarize::request() const {
    PostProcessingOptions options;
    // An exact count fills only the hint's third field, and a range only the first two:
    // --min-speakers 2 alone gives {2, none, none}. With no count option the hint stays unset. The
    // else branch drops no bound, because validate refuses an exact count together with a range.
    if (speakers_) {
        options.speakers = SpeakerCountHint{std::nullopt, std::nullopt, speakers_};
    } else if (minSpeakers_ || maxSpeakers_) {
        options.speakers = SpeakerCountHint{minSpeakers_, maxSpeakers_, std::nullopt};
    }
    options.force = force_;
    options.keepDerived = keepDerived_;
    // The last of --others-in-room and --no-others-in-room wins; neither
    // leaves the meeting's own setting.
    if (othersInRoom_ && othersInRoom_->count() > 0) options.othersInRoom = othersInRoom_->results().back() == "true";
    // The key is added only when the option was given, so its absence from the map stays distinct
    // from an explicit "false".
    if (exclusiveSegments_) options.engineOverrides["exclusiveSegments"] = *exclusiveSegments_;
    options.forceVoiceData = voiceData_;
    options.keepTranscript = keepTranscript_;

    SessionDiarizeCommand::Request request;
    // Resolved here and kept in the request, so the pipeline and the final printing name the same
    // folder.
    request.session = SessionLocator::resolveFolder(path_, AurenPaths::sessions());
    request.options = std::move(options);
    request.afterRecording = afterRecording_;
    request.leaseDescriptor = leaseFd_;
    // Set on every request, whether or not --after-recording was given; it is the 30 s that flag's
    // help text names.
    request.writerWait = std::chrono::seconds(30);
    return request;
}

void SessionDiarize::run() {
    // The local variable hides the method of the same name, hence this->. It outlives the pipeline
    // call because its session is needed again for printing.
    const SessionDiarizeCommand::Request request = this->request();
    // The engine settings travel twice: inside the request's options and as the maker's argument.
    // Both come from the same map, so the diarizer and the pipeline cannot be given different
    // settings.
    const SessionDiarizeCommand::Outcome outcome =
        runSessionPipeline<SessionDiarizeCommand>(request, makeDiarizer_(request.options.engineOverrides));
    PostProcessingOutcomePrinter::printAndEnd({outcome.record, outcome.exitCode, outcome.summary, request.session,
                                               json_, PostProcessingOutcomePrinter::JSONProblem::recordMessage});
}

}  // namespace auren
