#pragma once

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Transcript/SpeechBackend.hpp"
#include "AurenSpeech/Engine/ResultCollector.hpp"
#include "AurenSpeech/Service/SpeechService.hpp"
#include "AurenSpeech/Sessions/SpeechSession.hpp"

namespace auren {

// How the meeting code feeds audio to a recogniser piece by piece: append
// frames one at a time (the next only after the previous returned), then
// either finish once (often under a time limit, cancelling when it fails or
// runs late) or cancel. `finish` returns every final segment of the session,
// also those already delivered through the update callback; times in updates
// and segments are on the session's own axis, that of the frames' start
// times. `cancel` may come while an append or a finish of the same session is
// still running, and more than once. The speech engine's session satisfies it.
using LiveSpeechSession = SpeechSession;

// Makes a session ready for `append`: the locale, the backend, the words the
// recogniser is told to expect, the callback that receives every volatile and
// final result (on any thread) and the caller's cancellation. Throws when no
// session can be made; a session is never half made.
using LiveSpeechFactory = std::function<std::shared_ptr<LiveSpeechSession>(
    const std::string& locale, SpeechBackend backend, const std::vector<std::string>& contextualStrings,
    TranscriptUpdateHandler onUpdate, std::stop_token caller)>;

// The factory over a speech service: its sessions, always made with
// `accurate` false; an error of making one passes through unchanged and
// nothing is retried.
LiveSpeechFactory speechFactory(SpeechService service);

// The default factory: sessions of this process's speech engine.
std::shared_ptr<LiveSpeechSession> appleSpeechFactory(const std::string& locale, SpeechBackend backend,
                                                      const std::vector<std::string>& contextualStrings,
                                                      TranscriptUpdateHandler onUpdate, std::stop_token caller);

}  // namespace auren
