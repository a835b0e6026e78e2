#include "AurenMeeting/Workspace/Speakers/SavedSpeakerState.hpp"

#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/ErrorKind.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"

namespace auren {

SavedSpeakerState::Readers SavedSpeakerState::Readers::files(const SystemEnv& env) {
    Readers readers;
    readers.record = [&env](const std::filesystem::path& session) {
        return SessionFiles::postProcessingRecord(session, std::nullopt, env);
    };
    readers.head = [&env](const std::filesystem::path& session) { return SessionSpeakerStore::readHead(session, env); };
    readers.snapshot = [&env](const std::filesystem::path& session) {
        return SpeakerSessionSnapshot::load(session, {}, true, env);
    };
    return readers;
}

SavedSpeakerState SavedSpeakerState::read(const std::filesystem::path& session, const SystemEnv& env) {
    return read(session, Readers::files(env));
}

SavedSpeakerState SavedSpeakerState::read(const std::filesystem::path& session, const Readers& readers) {
    SavedSpeakerState state;
    try {
        state.record = readers.record(session);
    } catch (...) {
        state.problems.push_back(std::current_exception());
    }
    try {
        state.head = readers.head(session);
    } catch (...) {
        state.problems.push_back(std::current_exception());
        return state;
    }
    if (!state.head) {
        if (state.record && state.record->runID) {
            state.problems.push_back(std::make_exception_ptr(
                AurenError::incomplete("postprocess.json names speaker run " + *state.record->runID +
                                       ", but speakers/head.json is missing.")));
        }
        return state;
    }
    std::optional<SpeakerSessionSnapshot> snapshot;
    std::exception_ptr loadFailure;
    try {
        snapshot = readers.snapshot(session);
    } catch (...) {
        loadFailure = std::current_exception();
    }
    if (loadFailure) {
        state.problems.push_back(SessionFiles::prefixed(loadFailure, "The speaker labels cannot be loaded: "));
        return state;
    }
    if (snapshot->run && snapshot->run->id == state.head->runID) {
        state.headRun = std::move(snapshot->run);
        return state;
    }
    state.problems.push_back(std::make_exception_ptr(
        AurenError::invalidInput(snapshot->runProblem.value_or("speakers/head.json changed while it was read."))));
    return state;
}

bool SavedSpeakerState::labelsReady() const { return problems.empty() && headRun.has_value(); }

std::exception_ptr SavedSpeakerState::refusal() const {
    for (const std::exception_ptr& problem : problems) {
        if (errorKind(problem) == AurenError::Kind::unavailable) return problem;
    }
    for (const std::exception_ptr& problem : problems) {
        const std::optional<AurenError::Kind> kind = errorKind(problem);
        if (!kind || *kind == AurenError::Kind::permissionDenied || *kind == AurenError::Kind::io) return problem;
    }
    return nullptr;
}

}  // namespace auren
