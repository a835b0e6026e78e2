/*
 * Does the work that follows a saved change: rewriting exports, refreshing learned voice samples
 * and telling the user what was lost or kept. finishChange runs these in a fixed order and gathers
 * failures, so one failing step does not stop the next, while a cancellation passes straight
 * through. Removed samples are found by comparing the owners recorded before the change with those
 * in the people store now, so callers must take sampleOwners before they save.
 */
#include <algorithm>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Text/ShownInput.hpp"
#include "AurenMeeting/Finishing/Exports/SessionExports.hpp"
#include "AurenMeeting/Workspace/People/PeopleManagement.hpp"
#include "AurenMeeting/Finishing/PeopleStore/VoiceProfileService.hpp"
#include "AurenMeeting/Workspace/Speakers/SpeakerEditCommand.hpp"

namespace auren::SpeakerEditCommand {

void Steps::finishChange(bool needsSampleRefresh, bool rewritingExports, const Owners& owners,
                         const SpeakerSnapshotDiagnostics& diagnostics) const {
    std::vector<std::string> problems;
    if (rewritingExports) {
        try {
            // CancellationError is caught ahead of the general handler; otherwise it would be
            // gathered as an ordinary problem and the run would go on.
            rewriteExports();
        } catch (const CancellationError&) {
            throw;
        } catch (...) {
            problems.push_back(errorDescription(std::current_exception()));
        }
    }
    try {
        // Has a try block of its own so that it still runs after a failed export rewrite.
        refreshSamplesIfNeeded(needsSampleRefresh);
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        problems.push_back(errorDescription(std::current_exception()));
    }
    // Comes after the refresh, because a sample that was learned again from the new labels must
    // not be noted as removed.
    noteRemovedSamples(owners);
    for (const std::string& note : diagnostics.notes()) report(Message::note(note));
    if (problems.empty()) return;
    std::string message;
    // Each problem is a text of its own; they are joined with single spaces in the order the steps
    // ran, exports before samples.
    for (const std::string& problem : problems) {
        if (!message.empty()) message += ' ';
        message += problem;
    }
    throw AurenError::incomplete(message);
}

void Steps::rewriteExports() const {
    const auto names = VoiceProfileService::profileNames(loaded.store);
    const bool recognition = VoiceProfileService::recognitionAllowed(loaded.store);
    std::vector<std::filesystem::path> movedAside;
    try {
        // The names and the recognition setting come from the people store as it stands after the
        // change, so the exports show a person linked just now.
        movedAside = SessionExports::regenerate(loaded.session, names, recognition, {.env = env}).movedAside;
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        throw AurenError::incomplete("The change was saved, but the exports could not be rewritten: " +
                                     errorDescription(std::current_exception()) +
                                     " Rewrite them with murmel session export " +
                                     SpeakerSnapshotDiagnostics::shellWord(loaded.session.string()) + " --all.");
    }
    // Reached only when the rewrite succeeded, so a failed one gives its error and no notes on
    // kept files.
    for (const auto& url : movedAside) report(Message::note(movedAsideNote(url)));
}

void Steps::refreshSamplesIfNeeded(bool needed) const {
    // Returns before an extractor is made, so an unneeded refresh costs nothing. Without a factory
    // the refresh still runs, with a null extractor.
    if (!needed) return;
    const auto extractor = makeExtractor ? makeExtractor(loaded.session) : nullptr;
    try {
        VoiceProfileService::refreshSamples(loaded.session, extractor.get(), loaded.store, env, stop);
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        throw AurenError::incomplete(
            "The change was saved, but a voice sample learned from this meeting could not be updated: " +
            errorDescription(std::current_exception()));
    }
}

Owners Steps::sampleOwners() const {
    SpeakerProfileDatabase database;
    try {
        database = loaded.store.load();
    } catch (...) {
        return {};
    }
    Owners owners;
    for (const SpeakerProfile& person : database.profiles) {
        // One sample with this meeting's manifest id is enough, and a person with several is still
        // listed once.
        const bool learnedHere =
            std::any_of(person.samples.begin(), person.samples.end(), [&](const VoiceprintSample& sample) {
                return sample.sessionID == loaded.snapshot.manifest.id;
            });
        if (learnedHere) owners.emplace(person.id, person.displayName);  // the first of an id keeps it
    }
    return owners;
}

void Steps::noteRemovedSamples(const Owners& owners) const {
    // The store is read anew to set its present state against loaded.peopleBefore; an empty
    // optional stands for a store that could not be read.
    std::optional<SpeakerProfileDatabase> after;
    try {
        after = loaded.store.load();
    } catch (...) {
        after = std::nullopt;
    }
    if (const auto note = VoiceProfileService::calibrationResetNote(loaded.peopleBefore, after)) {
        report(Message::note(*note));
    }
    // Nobody had a sample from this meeting before, so none can have been lost and the second look
    // is skipped.
    if (owners.empty()) return;
    const Owners now = sampleOwners();
    std::vector<std::pair<std::string, std::string>> byName(owners.begin(), owners.end());
    // The map is ordered by person id; the notes go out by name. The stable sort keeps people who
    // share a name in id order.
    std::stable_sort(byName.begin(), byName.end(),
                     [](const auto& left, const auto& right) { return left.second < right.second; });
    for (const auto& [id, name] : byName) {
        // The person still has a sample from this meeting, either untouched or learned again.
        if (now.contains(id)) continue;
        report(Message::note("Removed " + shownInput(name) +
                             "'s voice sample from this meeting: the speakers or turns it was learned from changed, "
                             "and it could not be learned again from the new labels."));
    }
}

std::string movedAsideNote(const std::filesystem::path& url) {
    std::string extension = url.extension().string();
    // extension() includes the leading dot, which the sentence below already supplies: "transcript
    // 2.md" gives ".md", then "md", and the note begins "Your edited transcript.md".
    if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
    return "Your edited transcript." + extension + " was kept as exports/" + url.filename().string() + ".";
}

}  // namespace auren::SpeakerEditCommand
