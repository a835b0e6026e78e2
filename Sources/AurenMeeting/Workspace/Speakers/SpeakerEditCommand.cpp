/*
 * Carries out one requested change to a meeting's speaker labels. run binds the request, the
 * extractor factory, the report callback and the stop token into a Steps and picks the handler by
 * the type of the change. Batches, undos and rejections go straight to methods of Steps. Links and
 * self-markings share runLinkChange, which calls the people service between a look at the sample
 * owners and the notes that compare against it.
 */
#include "AurenMeeting/Workspace/Speakers/SpeakerEditCommand.hpp"

#include <exception>
#include <memory>
#include <type_traits>

#include "AurenMeeting/Workspace/People/VoiceProfileLinking.hpp"

namespace auren::SpeakerEditCommand {

namespace {

// A link or a self-marking through the people service, which rewrites the
// exports and syncs the samples itself: the result line, its notes and the
// removed samples; removed samples are noted even when the link fails.
Outcome runLinkChange(
    const Steps& steps, const std::string& speakerID, bool learnVoice,
    const std::function<SpeakerSessionSnapshot(const VoiceProfileService::LinkingContext&)>& linkPeople) {
    const LoadedSpeakers& loaded = steps.loaded;
    // Without a factory the extractor stays null, which reportLink is told as unavailable. The
    // context below carries only the raw pointer, so this shared_ptr has to live until linkPeople
    // returns.
    const std::shared_ptr<VoiceSampleExtractor> extractor =
        steps.makeExtractor ? steps.makeExtractor(loaded.session) : nullptr;
    // Has to be read before the link: noteRemovedSamples finds lost samples by comparing these
    // owners with the store afterwards.
    const Owners owners = steps.sampleOwners();
    std::optional<SpeakerSessionSnapshot> snapshot;
    try {
        snapshot = linkPeople({.session = loaded.session,
                               .view = loaded.view,
                               .learnVoice = learnVoice,
                               .extractor = extractor.get(),
                               .store = loaded.store,
                               .env = steps.env});
    } catch (...) {
        // The notes go out first, then the bare throw passes on the original exception with its
        // type, so a cancellation stays one.
        steps.noteRemovedSamples(owners);
        throw;
    }
    // The result line comes before the notes on removed samples, and the snapshot is read here
    // before the return moves it out.
    steps.reportLink(speakerID, *snapshot, learnVoice, extractor != nullptr);
    steps.noteRemovedSamples(owners);
    return Outcome{true, std::move(snapshot)};
}

}  // namespace

Outcome run(const Request& request, const VoiceProfileService::VoiceSampleExtractorFactory& makeExtractor,
            const Report& report, std::stop_token stop) {
    // Steps keeps a reference to request.loaded, not a copy, so it must not outlive the request.
    const Steps steps{request.loaded, makeExtractor, report, stop, request.env};
    return std::visit(
        [&](const auto& change) -> Outcome {
            using Kind = std::decay_t<decltype(change)>;
            if constexpr (std::is_same_v<Kind, Edit>) {
                return steps.save(change.actions);
            } else if constexpr (std::is_same_v<Kind, Undo>) {
                return steps.undo();
            } else if constexpr (std::is_same_v<Kind, Reject>) {
                return steps.reject(change.speakerID, change.profileID);
            } else if constexpr (std::is_same_v<Kind, Link>) {
                return runLinkChange(steps, change.speakerID, change.learnVoice,
                                     [&](const VoiceProfileService::LinkingContext& context) {
                                         return VoiceProfileService::link(context, change.speakerID, change.to, {},
                                                                          stop);
                                     });
            } else {
                // MarkSelf is the one alternative left for this branch. Another type added to
                // Change would also land here unless it gets a branch of its own.
                return runLinkChange(steps, change.speakerID, change.learnVoice,
                                     [&](const VoiceProfileService::LinkingContext& context) {
                                         return VoiceProfileService::markSelf(context, change.speakerID, stop);
                                     });
            }
        },
        request.change);
}

}  // namespace auren::SpeakerEditCommand
