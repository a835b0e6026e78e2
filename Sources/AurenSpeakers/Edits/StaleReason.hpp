#pragma once

// Why a journal entry was set aside. The speaker editor compares these texts
// and shows them inside its refusals: they never change.
namespace auren::StaleReason {

inline constexpr const char* editNotFound = "edit not found";
inline constexpr const char* cannotRevertUndo = "cannot revert an undo";
inline constexpr const char* alreadyReverted = "already reverted";
inline constexpr const char* changedSinceEdit = "changed since the edit was made";
inline constexpr const char* speakerNotFound = "speaker not found";
inline constexpr const char* turnNotFound = "turn not found";
inline constexpr const char* mergeIntoItself = "cannot merge a speaker into itself";
inline constexpr const char* newSpeakerPrefix = "new speaker IDs start with user:";
inline constexpr const char* speakerExists = "speaker already exists";
inline constexpr const char* wordNotInTurn = "word not in turn";
inline constexpr const char* splitAtFirstWord = "cannot split at the first word of a turn";
inline constexpr const char* turnExists = "turn already exists";
inline constexpr const char* wordsNotInTranscript = "turn words not in the transcript";

}  // namespace auren::StaleReason
