#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AurenCore/Concurrency/Task.hpp"
#include "AurenMeeting/Finishing/Summary/TranscriptFilesCache.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionCatalogCache.hpp"

class QClipboard;

namespace auren {

class MeetingListActions;

// The Meetings list's state that the parts of the pane share: the caches
// every catalog read reuses (shared with the read running off the main
// thread), the pending 2-second re-read, the two-line layout, how a new
// recording starts, the in-list rename and the clipboard. The progress per
// meeting lives with the rest of the work the list shows
// (MeetingWorkState). Main-thread state.
struct MeetingListState {
    std::shared_ptr<TranscriptFilesCache> filesCache;
    // The scheduled re-read; at most one.
    std::optional<LaunchedTask<void>> readAgain;
    std::shared_ptr<SessionCatalogCache> catalogCache = std::make_shared<SessionCatalogCache>();
    bool twoLines = false;
    // Starts a new recording; empty: the list cannot start one.
    std::function<void()> onStartRecording;
    // The in-list rename: the meeting a click may rename, the rename waiting.
    std::optional<std::string> renameCandidate;
    std::optional<LaunchedTask<void>> pendingRename;
    // The application's clipboard.
    QClipboard* pasteboard = nullptr;
    // The list's gestures, menus and row actions.
    std::shared_ptr<MeetingListActions> actions;
};

}  // namespace auren
