#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageStageTargets.hpp"

#include <algorithm>
#include <exception>
#include <set>

#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Dictation/DictationLanguage.hpp"
#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageSavedPasses.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageStageRecords.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageStageUtilities.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageTranscriptionPlan.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Model/SessionModel/SessionMeetingInfo.hpp"
#include "AurenMeeting/Finishing/PostProcessing/SpeakerLabels/SpeakerAnalysis.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/WordFixStage.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Rebuild/TranscriptRebuilder.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

namespace auren::LanguageStage {

std::vector<std::string> targetsListed(const MeetingInfo& info) {
    return DictationLanguage::meetingLanguages(info.languages.value_or(std::vector<std::string>{}));
}

namespace {

// The "requested" languages a merge or request event recorded, canonical.
std::vector<std::string> targetsAsked(const ArchiveEvent& event) {
    // A missing entry is read as empty text, and a list without a canonical form becomes an empty
    // vector, which never equals a listed target of two or more.
    const auto requested = event.details.find("requested");
    const std::string text = requested == event.details.end() ? std::string() : requested->second;
    return canonical(DictationLanguage::list(text)).value_or(std::vector<std::string>{});
}

}  // namespace

std::optional<std::vector<std::string>> targetLanguages(const std::optional<std::vector<std::string>>& requested,
                                                        const std::filesystem::path& session,
                                                        const SessionManifest& manifest,
                                                        const std::optional<Transcript>& transcript,
                                                        const std::vector<ArchiveEvent>& events,
                                                        const SystemEnv& env) {
    // Returns before the transcript is looked at, so a request also works without one. A request
    // that cleans down to nothing gives none, not an empty list.
    if (requested) {
        auto cleaned = DictationLanguage::meetingLanguages(*requested);
        if (cleaned.empty()) return std::nullopt;
        return cleaned;
    }
    if (!transcript) return std::nullopt;
    std::vector<std::string> listed;
    try {
        listed = targetsListed(SessionFiles::meetingInfo(session, manifest, env));
    } catch (...) {
        log().error("Session %{public}s: meeting.json unreadable; languages not detected: %{private}s",
                    {manifest.id, errorDescription(std::current_exception())});
        return std::nullopt;
    }
    if (listed.size() < 2) return std::nullopt;
    const auto event = mergeEvent(transcript->id, events);
    // With de and en listed, a recorded request for de and fr ends here. Without an event there is
    // nothing to compare, and the checks below decide.
    if (event && targetsAsked(*event) != listed) return std::nullopt;
    if (transcript->languages) {
        if (!event) return std::nullopt;
        // Holding the listed languages is not enough while one was stood in for: the list is still
        // returned, so that language can get a pass of its own.
        if (canonical(transcript->languages) == listed && !standIn(*transcript, events)) return std::nullopt;
    }
    return listed;
}

std::optional<std::string> standIn(const Transcript& transcript, const std::vector<ArchiveEvent>& events) {
    if (!transcript.languages) return std::nullopt;
    const auto event = mergeEvent(transcript.id, events);
    if (!event) return std::nullopt;
    const auto fallback = event->details.find("fallback");
    if (fallback == event->details.end() || fallback->second.empty()) return std::nullopt;
    return DictationLanguage::identifier(fallback->second);
}

FoundBase findBase(const Transcript& transcript, const std::vector<ArchiveEvent>& events,
                   const std::filesystem::path& session, const SystemEnv& env) {
    // A merge is never its own base, so every failure in this branch returns `{}`, for which `of`
    // gives null.
    if (transcript.languages) {
        const auto event = mergeEvent(transcript.id, events);
        if (!event) return {};
        const auto base = event->details.find("base");
        if (base == event->details.end() || base->second.empty()) return {};
        auto read = SessionFiles::transcriptIfReadable(base->second, session, env);
        if (!read || read->languages) return {};
        return {std::move(read), false};
    }
    const std::string unfixed = WordFixStage::unfixedID(transcript.id, events);
    // An equal ID means there is no earlier revision to read. An unreadable one falls through to
    // the transcript itself, so a single-language transcript always has a base.
    if (unfixed != transcript.id) {
        if (auto read = SessionFiles::transcriptIfReadable(unfixed, session, env)) return {std::move(read), false};
    }
    return {std::nullopt, true};
}

bool coversSavedAudio(const Transcript* base, const std::vector<ArchiveEvent>& events,
                      const SessionManifest& manifest) {
    // The null check has to come first, because `base->id` is read last.
    return base && manifest.status != ArchiveStatus::transcriptionIncomplete &&
           !TranscriptRebuilder::leftAudioUntranscribed(base->id, events, manifest);
}

std::optional<Pending> pending(const std::filesystem::path& session, const SessionManifest& manifest,
                               const Transcript& transcript, const SystemEnv& env) {
    std::vector<std::string> listed;
    try {
        listed = targetsListed(SessionFiles::meetingInfo(session, manifest, env));
    } catch (...) {
        return std::nullopt;
    }
    // Checked before the journal is read, so a meeting with too few languages costs only the read
    // of meeting.json.
    if (listed.size() < 2) return std::nullopt;
    Pending result;
    try {
        result.events = SessionArchive::readEvents(session, env).events;
    } catch (...) {
        return std::nullopt;
    }
    auto target = targetLanguages(std::nullopt, session, manifest, transcript, result.events, env);
    if (!target || target->empty()) return std::nullopt;
    result.target = std::move(*target);
    result.previousStandIn = standIn(transcript, result.events);
    result.base = findBase(transcript, result.events, session, env);
    // Needs the events and the base set above. `of` is asked because a transcript that is its own
    // base is not copied into `result.base`.
    result.baseComplete = coversSavedAudio(result.base.of(transcript), result.events, manifest);
    const std::string recorded = DictationLanguage::identifier(transcript.locale);
    if (transcript.languages) {
        std::vector<std::string> normalised;
        for (const auto& language : *transcript.languages) normalised.push_back(DictationLanguage::identifier(language));
        if (normalised == result.target && !result.previousStandIn) return std::nullopt;
    } else if (result.baseComplete && result.target == std::vector<std::string>{recorded}) {
        return std::nullopt;
    }
    try {
        // Edits count only when the head belongs to this very transcript. A head that cannot be
        // read ends the answer, since going on would report the labels as unedited without
        // knowing.
        const auto head = SpeakerAnalysis::headState(session, transcript, env);
        result.pending.labelsEdited = head && head->sameTranscript && head->hasEdits;
    } catch (...) {
        return std::nullopt;
    }
    // Recorded in de with target de and en, a complete base leaves only en to do; a base that
    // misses audio counts as holding nothing, so both are listed.
    std::vector<std::string> have;
    if (transcript.languages) {
        have = canonical(transcript.languages).value_or(std::vector<std::string>{});
    } else if (result.baseComplete) {
        have = {recorded};
    }
    for (const auto& language : result.target) {
        const bool held = std::find(have.begin(), have.end(), language) != have.end();
        if (!held || language == result.previousStandIn) result.pending.languages.push_back(language);
    }
    return result;
}

bool hasPendingWork(const std::filesystem::path& session, const SessionManifest& manifest,
                    const Transcript& transcript, const LanguageDetectionDependencies& dependencies,
                    const SystemEnv& env, std::stop_token stop) {
    const auto found = pending(session, manifest, transcript, env);
    // Edited labels end this before any saved pass is read or model asked.
    if (!found || found->pending.labelsEdited) return false;
    std::optional<std::string> baseLanguage;
    const Transcript* base = found->base.of(transcript);
    if (found->baseComplete && base) baseLanguage = DictationLanguage::identifier(base->locale);
    const bool expectsWords = hasWords(transcript.segments);
    std::set<std::string> usable;
    std::vector<std::string> toPlan;
    for (const auto& language : found->target) {
        if (savedPass(language, found->events, session, manifest, expectsWords, env)) {
            usable.insert(language);
        } else {
            toPlan.push_back(language);
        }
    }
    try {
        // Only languages without a saved pass are planned. A plan that throws gives false even if
        // the saved passes alone would be mergeable.
        const auto plan = planTranscriptions(toPlan, session, manifest, dependencies, env, stop);
        usable.insert(plan.languages.begin(), plan.languages.end());
    } catch (...) {
        return false;
    }
    std::optional<std::string> standInNow;
    // The base fills in only if it is complete, its language is targeted and nothing else supplies
    // it. With target de and en, a complete de base and only en usable, de stands in and both are
    // available.
    if (baseLanguage && !usable.contains(*baseLanguage) &&
        std::find(found->target.begin(), found->target.end(), *baseLanguage) != found->target.end())
        standInNow = baseLanguage;
    std::vector<std::string> available;
    // Walks the target, not the sorted set, because the comparison with `have` below depends on
    // order.
    for (const auto& language : found->target)
        if (usable.contains(language) || language == standInNow) available.push_back(language);
    if (!mergeable(available, found->target)) return false;
    const auto have = canonical(transcript.languages);
    if (!have || *have != available) return true;
    // Equal languages can still differ in origin: if de was stood in for and is now usable, this
    // is true; if it would be stood in for again, false.
    return standInNow != found->previousStandIn;
}

bool mergeable(const std::vector<std::string>& languages, const std::vector<std::string>& target) {
    // Must precede `front()`, which is undefined on an empty vector.
    if (target.empty()) return false;
    if (std::find(languages.begin(), languages.end(), target.front()) == languages.end()) return false;
    // For target de, en and fr, de with fr is enough; for target de alone the minimum drops to
    // one.
    return languages.size() >= std::min<std::size_t>(2, target.size());
}

}  // namespace auren::LanguageStage
