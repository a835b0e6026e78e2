#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"

namespace auren {

// Whether a finished meeting's recorded audio may be deleted, the one rule
// the app's audio clean-up and `session clean-audio` both follow, so that they
// keep and delete the same meetings for the same reasons. The transcripts,
// speaker labels and transcript files always stay. Two halves: a decision on
// the meeting's row of the list, and a check of the session folder that
// nothing there still needs the audio. Holds no state and writes nothing.
namespace AudioCleanupPolicy {

// The first reason that keeps the meeting's audio, or none when it may go:
// in order, younger than `days` days of 86,400 s after its creation
// ("younger than 7 days"; exactly that old passes, a sum past the clock's
// range counts as younger); no audio (damaged, already deleted, no chunk);
// live (with `underOwnLease`, the caller's own processing lease held while
// it decides: only while capturing); not complete or recovered; no readable
// transcript; an unreadable meeting.json; speakers not labelled or languages
// still to detect; `audioNeeded`'s text, unchanged; the meeting in `pending`
// (a final transcript or echo analysis waits). Lower-case phrases without a
// full stop.
std::optional<std::string> refusal(const SessionSummary& summary, Date now, std::int64_t days,
                                   const std::set<std::string>& pending, bool underOwnLease,
                                   const std::optional<std::string>& audioNeeded);

// True exactly when `refusal` gives none.
bool eligible(const SessionSummary& summary, Date now, std::int64_t days, const std::set<std::string>& pending,
              bool underOwnLease, const std::optional<std::string>& audioNeeded);

// Whether an audio deletion that began and did not finish (`unfinished`,
// SessionDeletion::audioDeletionUnfinished) is to be finished now: the audio
// is marked deleted and the meeting is not live. Whatever its age.
bool finishes(const SessionSummary& summary, bool unfinished);

// Why the session folder still needs its audio, or none: no transcript ID;
// an unreadable manifest; meeting.json missing, unreadable or of another
// session; events.jsonl missing, unreadable, with a torn tail or an
// unreadable line; audio the transcript's rebuild left untranscribed; speaker
// labels (the head's run) missing, unreadable or made for a transcript that
// is neither this one nor one it was derived from by word fixes, live hints
// or edits. Every read error becomes the reason of its step, its own text
// kept back. Reads the manifest, meeting.json, the whole journal, the head
// and one run: not for the main thread. Every file is read through `env`.
std::optional<std::string> audioNeeded(const std::filesystem::path& session,
                                       const std::optional<std::string>& transcriptID, const SystemEnv& env);

}  // namespace AudioCleanupPolicy

}  // namespace auren
