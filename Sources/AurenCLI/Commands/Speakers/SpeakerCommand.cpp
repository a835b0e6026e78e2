/*
 * Carries the `speakers` commands from a session argument to printed output. Loading resolves the
 * folder and yields the labels and their projection; turn and speaker arguments are then resolved
 * against that projection, so the labels must be loaded first. A change runs on the same loaded
 * labels and reports its messages as they arrive, while the listing functions build their lines
 * from the projection and print nothing. No state is kept between calls. Errors travel as
 * AurenError, except that a change saved but left incomplete becomes an exit code.
 */
#include "AurenCLI/Commands/Speakers/SpeakerCommand.hpp"

#include <charconv>
#include <map>
#include <set>
#include <type_traits>
#include <variant>

#include "AurenCLI/Commands/PostProcessing/ToolPostProcessing.hpp"
#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Console/OneLineName.hpp"
#include "AurenCLI/Console/TextTable.hpp"
#include "AurenCLI/Entry/CommandErrors.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenMeeting/Model/SessionModel/SessionLocator.hpp"
#include "AurenMeeting/Workspace/Speakers/SpeakerSelector.hpp"
#include "AurenSpeakers/Export/TimeFormat.hpp"
#include "AurenSpeakers/Export/TranscriptExporter.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

namespace auren::SpeakerCommand {

namespace {

// Counted in user-perceived characters and without the ellipsis, so a shortened preview is 61
// characters long.
constexpr std::size_t previewLength = 60;
constexpr const char* ellipsis = "\u2026";

// "%.2f", whatever the locale.
std::string twoDecimals(double value) {
    // Room for ordinary scores and distances. A value whose fixed notation needs more than 64
    // characters, such as 1e300, makes to_chars report an error and gives "0.00".
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    if (result.ec != std::errc()) return "0.00";
    // to_chars writes no terminating null, so the end of the text comes from result.ptr. For
    // example, 0.427 gives "0.43".
    return std::string(buffer, result.ptr);
}

// Adds a plain "s" for anything but 1: "0 turns", "1 turn", "2 turns". It suits words with a
// regular plural.
std::string counted(std::size_t count, const std::string& word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// The visitor picks the word at compile time by the type held. The last branch takes whatever the
// others do not name, so an alternative added to the variant would read "renamed" until it gets
// its own branch.
std::string provenanceWord(const LabelProvenance& provenance) {
    return std::visit(
        [](const auto& value) -> std::string {
            using Kind = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Kind, LabelProvenance::Recognized>) {
                return "auto";
            } else if constexpr (std::is_same_v<Kind, LabelProvenance::Diarizer>) {
                return "diarizer";
            } else if constexpr (std::is_same_v<Kind, LabelProvenance::ChannelAssumption>) {
                return "channel";
            } else if constexpr (std::is_same_v<Kind, LabelProvenance::UserConfirmed>) {
                return "confirmed";
            } else {
                return "renamed";
            }
        },
        provenance.value);
}

}  // namespace

std::optional<std::string> unfinishedRefusal(const SessionManifest& manifest, bool writerActive,
                                             std::string_view purpose, std::string_view then) {
    // These three statuses count as unfinished. With any other, the caller gets nothing and keeps
    // its own error.
    if (manifest.status != ArchiveStatus::recording && manifest.status != ArchiveStatus::interrupted &&
        manifest.status != ArchiveStatus::processing) {
        return std::nullopt;
    }
    // The status alone cannot tell a running meeting from an abandoned one: "processing" with an
    // active writer means wait, and "processing" without one means recover.
    if (writerActive) {
        return "This meeting is still recording or being saved, so it has no transcript" + std::string(purpose) +
               " yet; try again once it is saved.";
    }
    return "This session was not finished properly, so it has no transcript" + std::string(purpose) +
           " yet; run murmel session recover " + manifest.id + " first to make one" + std::string(then);
}

LoadedSpeakers load(std::string_view session) {
    const std::filesystem::path folder = SessionLocator::resolve(session, AurenPaths::sessions());
    const SpeakerProfileStore store(AurenPaths::speakerProfiles(), SystemEnv::host());
    try {
        return LoadedSpeakers::load(folder, store, SystemEnv::host());
    } catch (const AurenError& error) {
        // Compares the whole error, not just its kind, so other unavailable errors pass through
        // unchanged. The snapshot has to raise exactly this message for the better advice to be
        // tried.
        if (error != AurenError::unavailable(SpeakerSessionSnapshot::noTranscriptMessage)) throw;
        // A meeting whose recorder stopped before its transcript was made
        // is recovered first; a session that cannot tell keeps the
        // snapshot's sentence.
        std::optional<std::string> refusal;
        // Reading the manifest or the activity state can itself fail, and that must not hide the
        // reason the load failed.
        try {
            refusal = unfinishedRefusal(SessionArchive::readManifest(folder, SystemEnv::host()),
                                        SessionArchive::isActive(folder, SystemEnv::host()), "",
                                        ", then label its speakers.");
        } catch (const std::exception&) {
            // Names the outer error because a bare throw inside this handler would rethrow the
            // manifest's exception instead.
            throw error;
        }
        // The inner handler has ended by now, so the bare throw refers to the load error again.
        if (!refusal) throw;
        throw AurenError::unavailable(std::move(*refusal));
    }
}

// Duplicates are judged after resolving, not by the text typed: an ID and a time inside that same
// turn yield one entry. The set remembers what was seen, while the vector keeps the argument
// order.
std::vector<std::string> turnIDs(const std::vector<std::string>& arguments, const std::optional<std::string>& track,
                                 const SpeakerProjection& projection) {
    std::vector<std::string> ids;
    std::set<std::string> seen;
    for (const std::string& argument : arguments) {
        std::string id = SpeakerSelector::turn(argument, track, projection);
        // insert takes a copy of `id`, which leaves the original free to be moved into the result.
        if (seen.insert(id).second) ids.push_back(std::move(id));
    }
    return ids;
}

std::string listedSpeaker(std::string_view text, const SpeakerProjection& projection) {
    const SpeakerTarget target = SpeakerSelector::speaker(text, projection);
    // A target that holds no Speaker gives a null pointer here and falls through to the refusal,
    // so callers receive an ID or an exception.
    if (const auto* speaker = std::get_if<SpeakerTarget::Speaker>(&target.value)) return speaker->id;
    throw AurenError::invalidInput("\u201Cunknown\u201D is not a speaker here; name a listed speaker.");
}

void run(const SpeakerEditCommand::Change& change, const LoadedSpeakers& loaded) {
    const SpeakerEditCommand::Request request{loaded, change, SystemEnv::host()};
    // Kept in a named local so that the source stays alive while the change uses its extractor.
    // Without an extractor, a null one is passed on.
    const VoiceSampleSource voiceSamples = cliVoiceSamples(request.env);
    const auto report = [](const SpeakerEditCommand::Message& message) {
        if (message.kind == SpeakerEditCommand::Message::Kind::output) {
            Console::out(message.text);
        } else {
            Console::err(message.text);
        }
    };
    try {
        SpeakerEditCommand::run(request, voiceSamples.extractor.value_or(nullptr), report);
    } catch (const AurenError& error) {
        // Other kinds leave as they came. This one is printed here, because the ExitCode thrown in
        // its place carries a status and not the sentence.
        if (error.kind() != AurenError::Kind::incomplete) throw;
        // Saved, but not brought in step: not "nothing done", so not 1.
        Console::err(std::string("Error: ") + error.what());
        throw ExitCode(ExitStatus::partial);
    }
}

void printNotes(const SpeakerSnapshotDiagnostics& diagnostics) {
    for (const std::string& note : diagnostics.notes()) Console::err(note);
}

std::vector<std::string> listing(const LoadedSpeakers& loaded, bool includeTurns) {
    using TextTable::Alignment;
    const SpeakerProjection& view = loaded.view;
    std::vector<std::string> lines{header(loaded), ""};

    std::vector<std::vector<std::string>> speakerRows;
    speakerRows.reserve(view.speakers.size());
    for (const ProjectedSpeaker& speaker : view.speakers) {
        std::string suggestion;
        // Without a suggestion the cell stays empty, which keeps the row at seven cells. A
        // distance of 0.314 ends the text with "(0.31)".
        if (speaker.suggestion) {
            suggestion = "suggestion: Maybe " + speaker.suggestion->profileName + " (" +
                         twoDecimals(speaker.suggestion->distance) + ")";
        }
        speakerRows.push_back({std::to_string(speaker.ordinal), speaker.id, speaker.label,
                               TimeFormat::duration(speaker.talkSeconds), std::to_string(speaker.turnCount),
                               provenanceWord(speaker.provenance), std::move(suggestion)});
    }
    // The last heading is blank because the suggestion cells introduce themselves. Headings, row
    // cells and alignments are matched by position, so a new column needs an entry in all three.
    const std::vector<std::string> speakerHeader{"#", "Speaker", "Name", "Talk", "Turns", "Label", ""};
    for (std::string& line : TextTable::render(speakerHeader, speakerRows,
                                               {Alignment::right, Alignment::left, Alignment::left, Alignment::left,
                                                Alignment::right, Alignment::left, Alignment::left})) {
        lines.push_back(std::move(line));
    }
    if (!includeTurns) return lines;

    lines.emplace_back();
    // Two speakers sharing an ID: the first one's label.
    std::map<std::string, std::string> labels;
    // emplace leaves an existing key alone, which is what keeps the first label.
    for (const ProjectedSpeaker& speaker : view.speakers) labels.emplace(speaker.id, speaker.label);
    std::vector<std::vector<std::string>> turnRows;
    turnRows.reserve(view.turns.size());
    for (const ProjectedTurn& turn : view.turns) {
        // Three outcomes: no speaker ID keeps this text, a listed ID shows its label, and an ID
        // absent from the speaker table is shown as it is.
        std::string speaker = "Unknown speaker";
        if (turn.speakerID) {
            const auto found = labels.find(*turn.speakerID);
            speaker = found != labels.end() ? found->second : *turn.speakerID;
        }
        turnRows.push_back({turn.id, TimeFormat::clock(turn.start) + "\u2013" + TimeFormat::clock(turn.end),
                            turn.track, std::move(speaker), twoDecimals(turn.assignmentScore), flags(turn),
                            preview(TranscriptExporter::text(turn.spans, loaded.snapshot.transcript))});
    }
    // The turn table is rendered without a heading row; its seven alignments still have to match
    // the seven cells pushed above.
    for (std::string& line : TextTable::render(std::nullopt, turnRows,
                                               {Alignment::left, Alignment::left, Alignment::left, Alignment::left,
                                                Alignment::right, Alignment::left, Alignment::left})) {
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string header(const LoadedSpeakers& loaded) {
    const SpeakerSessionSnapshot& snapshot = loaded.snapshot;
    const SpeakerProjection& view = loaded.view;
    std::string run = "run " + Graphemes::prefix(view.runID, 8);
    // The engine part needs both a run and an engine recorded on it; otherwise the line shows just
    // the shortened run ID.
    if (snapshot.run && snapshot.run->engine) {
        run += " (" + snapshot.run->engine->engine + " " + snapshot.run->engine->engineVersion + ")";
    }
    std::vector<std::string> parts{
        snapshot.sessionName() + " (" + Graphemes::prefix(snapshot.manifest.id, 8) + ellipsis + ")",
        std::move(run),
        counted(view.speakers.size(), "speaker"),
        counted(view.turns.size(), "turn"),
        counted(view.appliedEditIDs.size(), "change"),
    };
    // Added only when some edits are stale, so the line has five parts normally and six in that
    // case.
    if (!view.staleEdits.empty()) parts.push_back(std::to_string(view.staleEdits.size()) + " could not be applied");
    std::string line;
    for (const std::string& part : parts) {
        if (!line.empty()) line += " \u00B7 ";
        line += part;
    }
    return line;
}

// The words come in the fixed order of the calls below, so an overlapping turn that was also
// modified gives "overlap,split". A turn with no flag set gives an empty string.
std::string flags(const ProjectedTurn& turn) {
    std::string text;
    const auto add = [&text](bool holds, const char* word) {
        if (!holds) return;
        if (!text.empty()) text += ',';
        text += word;
    };
    add(turn.overlap, "overlap");
    add(turn.reassigned, "reassigned");
    add(turn.modified, "split");
    add(turn.excludedFromEnrollment, "excluded");
    return text;
}

std::string preview(std::string_view text) {
    // Joined before counting, so that the limit applies to the text as shown: 60 characters are
    // returned whole, and 61 are cut to 60 plus the ellipsis. Cutting by grapheme keeps an
    // accented letter or an emoji in one piece.
    const std::string joined = oneLineName(text);
    if (Graphemes::count(joined) <= previewLength) return joined;
    return Graphemes::prefix(joined, previewLength) + ellipsis;
}

}  // namespace auren::SpeakerCommand
