/*
 * Checks the menus that MeetingMenuContents builds as plain lists of items, by comparing titles,
 * order, enabled state and tool tips. The helpers make a finished meeting and the facts about it;
 * a test changes one or the other, builds the menu and looks items up in it. Facts are worked out
 * from the meeting when factsOf runs, so a change to the meeting has to come before that call or
 * be copied into the facts afterwards. The single-meeting menu and the bulk menu share one shape,
 * a short top level with an Advanced submenu, and the header menu is made by rearranging either of
 * them.
 */
#include "AurenAppModel/MainWindow/Meetings/MeetingMenuContents.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace auren {
namespace MeetingMenuContentsTests {

using Action = MeetingActionPolicy::Action;
using Command = MeetingMenuItem::Command;

// A finished meeting with a transcript and audio.
SessionSummary finishedMeeting() {
    // The tests below start from this meeting and change one thing at a time, so what is set here
    // has to leave the usual items enabled. Taking away the transcript id, for example, turns
    // Summarize off, and marking the audio deleted turns the final transcript item off.
    SessionSummary meeting;
    meeting.id = "00000000-0000-4000-8000-000000000001";
    meeting.directory = "/home/u/Sessions/standup.auren";
    meeting.name = "Standup";
    meeting.state = SessionState::complete;
    meeting.manifestStatus = "complete";
    meeting.transcriptID = "t1";
    meeting.chunkCount = 3;
    meeting.derivedBytes = 10;
    meeting.speakerState = SpeakerLabelState::labelled;
    return meeting;
}

// The meeting must have a transcript id, since it is dereferenced without a check. The record
// takes over the meeting's own session and transcript ids, so it describes the transcript the
// meeting has now.
MeetingSummaryRecord summaryOf(const SessionSummary& meeting, const std::string& title) {
    MeetingSummaryRecord record;
    record.sessionID = meeting.id;
    record.transcriptID = *meeting.transcriptID;
    record.title = title;
    return record;
}

// The facts of a meeting as the list sees it, with the policy's actions for
// it and the app able to summarize.
MeetingMenuFacts factsOf(const SessionSummary& meeting, bool inUse = false) {
    // The allowed actions are computed here, once, from the meeting as passed. Changing
    // facts.meeting later does not update them, so a test that depends on the policy must set the
    // state or the audio flag before it calls this.
    MeetingMenuFacts facts{.meeting = meeting,
                           .actions = MeetingActionPolicy::enabled(meeting, inUse, false, false)};
    // The same flag goes to the policy above and into the facts, so that the two agree on whether
    // the meeting is held.
    facts.inUse = inUse;
    facts.isLive = meeting.state == SessionState::recording;
    facts.canSummarize = true;
    return facts;
}

// Unwraps the Advanced submenu of a top-level menu. A missing submenu is recorded as a failure but
// not as an abort, because the ASSERT macros of GoogleTest return nothing and cannot be used in a
// function with a result; the caller then carries on with an empty list.
std::vector<MeetingMenuItem> advancedOf(const std::vector<MeetingMenuItem>& top) {
    auto items = MeetingMenuContents::advanced(top);
    EXPECT_TRUE(items.has_value());
    return items.value_or(std::vector<MeetingMenuItem>{});
}

// Every item by title, in order, separators as "-", submenus as "[title]".
std::vector<std::string> titles(const std::vector<MeetingMenuItem>& items) {
    // Submenus are not entered: the menu of one meeting gives "Open", "Delete Meeting…", "-",
    // "[Advanced]", and the nested titles have to be read with advancedOf.
    std::vector<std::string> found;
    for (const auto& item : items) {
        if (item.command == Command::separator) {
            found.emplace_back("-");
        } else if (item.command == Command::submenu) {
            found.push_back("[" + item.title + "]");
        } else {
            found.push_back(item.title);
        }
    }
    return found;
}

// Searches depth first and returns a copy of the first item with that title, or nothing. An item's
// submenu is searched before its next sibling, so a lookup from the top level also reaches the
// items under Advanced. Separators are never matched by title.
std::optional<MeetingMenuItem> find(const std::vector<MeetingMenuItem>& items, const std::string& title) {
    for (const auto& item : items) {
        if (item.command != Command::separator && item.title == title) return item;
        if (auto inner = find(item.submenu, title)) return inner;
    }
    return std::nullopt;
}

TEST(MeetingMenuContents, AFinishedMeetingHasEveryItemInOrder) {
    const auto top = MeetingMenuContents::meeting(factsOf(finishedMeeting()));
    EXPECT_EQ(titles(top), (std::vector<std::string>{"Open", "Delete Meeting\u2026", "-", "[Advanced]"}));
    // The finished meeting has no recording controls, no generated summary and no stale files, so
    // the pause and stop items, Use Generated Title and Update Transcript Files are all missing
    // from this list. The tests below add them one by one.
    EXPECT_EQ(titles(advancedOf(top)),
              (std::vector<std::string>{"View Transcript", "Show Transcript File", "Show in File Manager", "Copy Path",
                                        "Save Transcript As\u2026", "Clean Up", "-", "Rename\u2026", "-", "Summarize",
                                        "Make Final Transcript Now (relabels speakers)", "-", "Recover\u2026",
                                        "Label Speakers", "Delete Audio\u2026"}));
    const auto rename = find(top, "Rename\u2026");
    // Stops the test when the item is missing, because the next lines read through the optional.
    ASSERT_TRUE(rename);
    EXPECT_EQ(rename->shortcut, "Ctrl+R");
    EXPECT_EQ(rename->toolTip, MeetingMenuContents::renameTip);
    // Without an export file the transcript file items are off.
    EXPECT_FALSE(find(top, "View Transcript")->enabled);
    EXPECT_FALSE(find(top, "Show Transcript File")->enabled);
    EXPECT_TRUE(find(top, "Copy Path")->enabled);
}

TEST(MeetingMenuContents, ARecordingMeetingOffersOnlyWhatCannotHarmIt) {
    SessionSummary meeting = finishedMeeting();
    meeting.state = SessionState::recording;
    meeting.manifestStatus = "recording";
    // Built after the state was changed, so that both the policy's actions and isLive are those of
    // a recording meeting.
    MeetingMenuFacts facts = factsOf(meeting);
    MeetingRecordingControls controls;
    controls.sessionID = meeting.id;
    controls.stop = MeetingRecordingControls::Stop::stopAndSave;
    controls.stopEnabled = true;
    controls.pause = MeetingRecordingControls::Pause::pause;
    controls.pauseEnabled = true;
    facts.recording = controls;
    const auto top = MeetingMenuContents::meeting(facts);

    // Each item must still be found before its state is checked: a recording greys these items out
    // and does not remove them, so the menu keeps its layout.
    for (const char* title : {"Delete Meeting\u2026", "Recover\u2026", "Label Speakers", "Delete Audio\u2026", "Clean Up",
                              "Summarize"}) {
        SCOPED_TRACE(title);
        const auto item = find(top, title);
        ASSERT_TRUE(item);
        EXPECT_FALSE(item->enabled);
    }
    EXPECT_TRUE(find(top, "Show in File Manager")->enabled);
    EXPECT_TRUE(find(top, "Rename\u2026")->enabled);
    const auto advanced = advancedOf(top);
    const auto titled = titles(advanced);
    const auto cleanUp = std::find(titled.begin(), titled.end(), "Clean Up");
    ASSERT_NE(cleanUp, titled.end());
    // Takes the three entries right after Clean Up. The recording items have a separator of their
    // own and come before the renaming group, so the slice reads "-", "Pause Recording", "Stop and
    // Save…".
    EXPECT_EQ(std::vector<std::string>(cleanUp + 1, cleanUp + 4),
              (std::vector<std::string>{"-", "Pause Recording", "Stop and Save\u2026"}));
}

TEST(MeetingMenuContents, TheRecordingItemsFollowTheControls) {
    // An empty pause or stop means that the controls do not offer it; pauseEnabled is a separate
    // matter, whether an offered pause or resume can be used.
    struct Case {
        const char* name;
        std::optional<MeetingRecordingControls::Pause> pause;
        std::optional<MeetingRecordingControls::Stop> stop;
        bool pauseEnabled;
        std::vector<std::string> items;
    };
    // The stop control decides whether the recording items appear at all: in the last case pausing
    // is offered and enabled, yet without a stop no item is expected. A meeting that is still
    // starting has a stop but no pause, and its item reads "Stop Recording" instead of "Stop and
    // Save…".
    const std::vector<Case> cases{
        {"paused", MeetingRecordingControls::Pause::resume, MeetingRecordingControls::Stop::stopAndSave, true,
         {"Resume Recording", "Stop and Save\u2026"}},
        {"starting", std::nullopt, MeetingRecordingControls::Stop::cancelStart, false, {"Stop Recording"}},
        {"no stop", MeetingRecordingControls::Pause::pause, std::nullopt, true, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        SessionSummary meeting = finishedMeeting();
        meeting.state = SessionState::recording;
        MeetingMenuFacts facts = factsOf(meeting);
        MeetingRecordingControls controls;
        controls.sessionID = meeting.id;
        controls.pause = test.pause;
        controls.pauseEnabled = test.pauseEnabled;
        controls.stop = test.stop;
        controls.stopEnabled = true;
        facts.recording = controls;
        const auto advanced = advancedOf(MeetingMenuContents::meeting(facts));
        std::vector<std::string> shown;
        for (const auto& item : advanced) {
            // Items are picked by command and not by title, so an unexpected title shows up in the
            // comparison below instead of being filtered out.
            if (item.command == Command::pauseRecording || item.command == Command::resumeRecording ||
                item.command == Command::stopRecording) {
                shown.push_back(item.title);
                // Stopping is enabled in all the cases, so a stop item must be enabled whatever
                // pauseEnabled says, while a pause or resume item must follow that flag.
                EXPECT_EQ(item.enabled, item.command == Command::stopRecording || test.pauseEnabled);
            }
        }
        EXPECT_EQ(shown, test.items);
    }
}

TEST(MeetingMenuContents, SummarizeItemsFollowTheRequestAndTheRecord) {
    // The record decides the title of the Summarize item and the other three inputs decide whether
    // it is enabled; the request alone adds the cancel item.
    struct Case {
        const char* name;
        bool hasRecord;
        bool requested;
        bool summarizing;
        std::optional<std::string> unavailable;
        std::vector<std::string> items;
        bool enabled;
    };
    // A request and a running summary differ: both turn Summarize off, but Cancel Summarize is
    // expected only for the request. The record changes "Summarize" to "Summarize Again" in either
    // state.
    const std::vector<Case> cases{
        {"never summarized", false, false, false, std::nullopt, {"Summarize"}, true},
        {"summarized before", true, false, false, std::nullopt, {"Summarize Again"}, true},
        {"asked for", false, true, false, std::nullopt, {"Summarize", "Cancel Summarize"}, false},
        {"asked for again", true, true, false, std::nullopt, {"Summarize Again", "Cancel Summarize"}, false},
        {"being summarized", true, false, true, std::nullopt, {"Summarize Again"}, false},
        {"no model", false, false, false, "no model is installed", {"Summarize"}, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        SessionSummary meeting = finishedMeeting();
        if (test.hasRecord) meeting.generatedSummary = summaryOf(meeting, "Weekly standup");
        MeetingMenuFacts facts = factsOf(meeting);
        facts.summaryRequested = test.requested;
        facts.summarizing = test.summarizing;
        facts.summaryUnavailable = test.unavailable;
        const auto advanced = advancedOf(MeetingMenuContents::meeting(facts));
        std::vector<std::string> shown;
        for (const auto& item : advanced) {
            if (item.command == Command::summarize || item.command == Command::cancelSummary) {
                shown.push_back(item.title);
            }
            if (item.command == Command::summarize) {
                EXPECT_EQ(item.enabled, test.enabled);
                // The reason is put into a full sentence, so it has to be a clause without a
                // capital or a full stop: "no model is installed" ends up after the colon, and the
                // menu adds the stop. Without a reason the tip is the general one, even when the
                // item is off because of a request.
                EXPECT_EQ(item.toolTip, test.unavailable ? "The local model cannot summarize meetings on this "
                                                           "computer: no model is installed."
                                                         : std::string(MeetingMenuContents::summarizeTip));
            }
            // A cancel item is enabled whenever it is shown; it is left out when there is nothing
            // to cancel.
            if (item.command == Command::cancelSummary) EXPECT_TRUE(item.enabled);
        }
        EXPECT_EQ(shown, test.items);
    }
}

TEST(MeetingMenuContents, SummarizeIsOffWhereNoSummaryCanBeWritten) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing. Each gets
        // both the meeting and the facts, and changes whichever of them its condition lives in.
        void (*change)(SessionSummary&, MeetingMenuFacts&);
    };
    const std::vector<Case> cases{
        {"no summarizer", [](SessionSummary&, MeetingMenuFacts& facts) { facts.canSummarize = false; }},
        {"no transcript", [](SessionSummary& meeting, MeetingMenuFacts&) { meeting.transcriptID.reset(); }},
        {"live", [](SessionSummary&, MeetingMenuFacts& facts) { facts.isLive = true; }},
        {"interrupted", [](SessionSummary& meeting, MeetingMenuFacts&) { meeting.state = SessionState::interrupted; }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        SessionSummary meeting = finishedMeeting();
        MeetingMenuFacts facts = factsOf(meeting);
        test.change(meeting, facts);
        // The facts hold their own copy of the meeting, taken before the change, so the changed
        // one has to be put back. Without this the "no transcript" and "interrupted" cases would
        // test an unchanged meeting. The actions stay those of the finished meeting, so Summarize
        // has to be turned off by the meeting and the flags themselves.
        facts.meeting = meeting;
        EXPECT_FALSE(find(MeetingMenuContents::meeting(facts), "Summarize")->enabled);
    }
}

TEST(MeetingMenuContents, FinalTranscriptItemsFollowWhoQueuedIt) {
    // runEnabled is compared only where the run item is shown. In the case asked for by the user
    // the menu has no such item, so the value there has no effect.
    struct Case {
        const char* name;
        bool queued;
        bool automatically;
        bool inUse;
        bool audioDeleted;
        std::vector<std::string> items;
        bool runEnabled;
    };
    const std::string run = MeetingMenuContents::finalTranscriptTitle;
    const std::string cancel = MeetingMenuContents::cancelFinalTitle;
    // An automatic queue entry leaves the run item enabled beside the cancel item, so the user can
    // still ask for the transcript at once. After the user's own request only the cancel item is
    // left.
    const std::vector<Case> cases{
        {"not queued", false, false, false, false, {run}, true},
        {"queued automatically", true, true, false, false, {run, cancel}, true},
        {"asked for by the user", true, false, false, false, {cancel}, false},
        {"in use", false, false, true, false, {run}, false},
        {"audio deleted", false, false, false, true, {run}, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        SessionSummary meeting = finishedMeeting();
        meeting.audioDeleted = test.audioDeleted;
        // The deleted audio is set before this call because the policy works out the actions here;
        // set later, it would not reach them.
        MeetingMenuFacts facts = factsOf(meeting, test.inUse);
        facts.finalQueued = test.queued;
        facts.finalQueuedAutomatically = test.automatically;
        const auto advanced = advancedOf(MeetingMenuContents::meeting(facts));
        std::vector<std::string> shown;
        for (const auto& item : advanced) {
            if (item.command == Command::runFinalTranscript) {
                EXPECT_EQ(item.enabled, test.runEnabled);
                // The tip stays the same when the item is disabled; unlike Summarize, it gives no
                // reason.
                EXPECT_EQ(item.toolTip, MeetingMenuContents::finalTranscriptTip);
            }
            if (item.command == Command::cancelFinalTranscript) EXPECT_TRUE(item.enabled);
            if (item.command == Command::runFinalTranscript || item.command == Command::cancelFinalTranscript) {
                shown.push_back(item.title);
            }
        }
        EXPECT_EQ(shown, test.items);
    }
}

TEST(MeetingMenuContents, RenamingItemsShowOnlyWhereTheyApply) {
    struct Case {
        const char* name;
        MeetingNameSource source;
        bool generated;
        bool stale;
        bool inUse;
        std::vector<std::string> items;
    };
    // Use Generated Title needs both a generated title and a name the user gave; with a default
    // name there is nothing to switch back from. Update Transcript Files needs stale files and a
    // meeting that is not in use, and is left out otherwise, not greyed.
    const std::vector<Case> cases{
        {"plain", MeetingNameSource::user, false, false, false, {"Rename\u2026"}},
        {"user-named with a generated title", MeetingNameSource::user, true, false, false,
         {"Rename\u2026", "Use Generated Title"}},
        {"default name with a generated title", MeetingNameSource::defaultName, true, false, false, {"Rename\u2026"}},
        {"stale files", MeetingNameSource::defaultName, false, true, false, {"Rename\u2026", "Update Transcript Files"}},
        {"stale files while in use", MeetingNameSource::defaultName, false, true, true, {"Rename\u2026"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        SessionSummary meeting = finishedMeeting();
        meeting.nameSource = test.source;
        if (test.generated) meeting.generatedSummary = summaryOf(meeting, "Weekly standup");
        MeetingMenuFacts facts = factsOf(meeting, test.inUse);
        facts.staleFiles = test.stale;
        const auto top = MeetingMenuContents::meeting(facts);
        const auto all = titles(advancedOf(top));
        const auto rename = std::find(all.begin(), all.end(), "Rename\u2026");
        ASSERT_NE(rename, all.end());
        // Cuts out the renaming group, from Rename… up to the next separator. The search for "-"
        // starts at Rename…, so the separator before the group is not taken for its end. With
        // stale files the slice is "Rename…", "Update Transcript Files".
        EXPECT_EQ(std::vector<std::string>(rename, std::find(rename, all.end(), "-")), test.items);
    }
    SessionSummary named = finishedMeeting();
    named.generatedSummary = summaryOf(named, "Weekly standup");
    const auto item = find(MeetingMenuContents::meeting(factsOf(named)), "Use Generated Title");
    ASSERT_TRUE(item);
    // The tip quotes the generated title first and the name it would replace second, so the two
    // must not be swapped.
    EXPECT_EQ(item->toolTip,
              "Shows \u201CWeekly standup\u201D, the title the local model wrote, instead of \u201CStandup\u201D.");
}

TEST(MeetingMenuContents, ADamagedMeetingTellsWhyItCannotBeRenamed) {
    SessionSummary meeting = finishedMeeting();
    meeting.state = SessionState::damaged;
    MeetingMenuFacts facts = factsOf(meeting);
    // Update Transcript Files appears only with stale files, so this is needed for the loop below
    // to find it.
    facts.staleFiles = true;
    const auto top = MeetingMenuContents::meeting(facts);
    // Dereferenced without a check, so the policy must give a refusal for a damaged meeting.
    // Taking the text from the policy ties the tool tips to it, and a new wording there needs no
    // change here.
    const std::string refusal = *MeetingActionPolicy::renameRefusal(meeting);
    for (const char* title : {"Rename\u2026", "Update Transcript Files"}) {
        SCOPED_TRACE(title);
        const auto item = find(top, title);
        ASSERT_TRUE(item);
        EXPECT_FALSE(item->enabled);
        EXPECT_EQ(item->toolTip, refusal);
    }
}

TEST(MeetingMenuContents, TheBulkMenuCountsTheMeetings) {
    // Deleting audio is left out of the allowed actions on purpose: its item must still be listed
    // with the count, but disabled.
    const auto top = MeetingMenuContents::bulk(3, {Action::showInFinder, Action::deleteMeeting});
    EXPECT_EQ(titles(top), (std::vector<std::string>{"Delete 3 Meetings\u2026", "-", "[Advanced]"}));
    EXPECT_TRUE(find(top, "Delete 3 Meetings\u2026")->enabled);
    EXPECT_EQ(titles(advancedOf(top)),
              (std::vector<std::string>{"Show 3 in File Manager", "Delete Audio of 3 Meetings\u2026"}));
    EXPECT_TRUE(find(top, "Show 3 in File Manager")->enabled);
    EXPECT_FALSE(find(top, "Delete Audio of 3 Meetings\u2026")->enabled);
}

TEST(MeetingMenuContents, BulkActionsAreThoseOneMeetingAllows) {
    struct Case {
        const char* name;
        std::vector<std::set<Action>> each;
        std::set<Action> expected;
    };
    // The result is the union of what the selected meetings allow, cut down to the three bulk
    // actions: rename and recover are dropped. Showing in the file manager is added even when no
    // meeting is selected or none lists it. In the last case one meeting gives deleteAudio, the
    // other gives deleteMeeting and recover, and the result is showInFinder, deleteAudio and
    // deleteMeeting.
    const std::vector<Case> cases{
        {"none selected", {}, {Action::showInFinder}},
        {"all live", {{Action::showInFinder, Action::rename}, {Action::showInFinder}}, {Action::showInFinder}},
        {"one deletable",
         {{Action::showInFinder}, {Action::showInFinder, Action::deleteMeeting}},
         {Action::showInFinder, Action::deleteMeeting}},
        {"audio on one, deletion on another",
         {{Action::deleteAudio}, {Action::deleteMeeting, Action::recover}},
         {Action::showInFinder, Action::deleteAudio, Action::deleteMeeting}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(MeetingMenuContents::bulkActions(test.each), test.expected);
    }
}

TEST(MeetingMenuContents, TheHeaderMenuPutsTheDeletionLast) {
    // The header menu is made from a finished top-level menu: the Advanced items are lifted out of
    // their submenu to the front, and the deletion that stood above them moves to the end behind a
    // separator.
    const auto one = MeetingMenuContents::selection(MeetingMenuContents::meeting(factsOf(finishedMeeting())));
    ASSERT_TRUE(one);
    const auto oneTitles = titles(*one);
    // Guards the iterator arithmetic below, which steps back three entries from the end.
    ASSERT_GE(oneTitles.size(), 3u);
    EXPECT_EQ(oneTitles.front(), "View Transcript");
    EXPECT_EQ(std::vector<std::string>(oneTitles.end() - 3, oneTitles.end()),
              (std::vector<std::string>{"Delete Audio\u2026", "-", "Delete Meeting\u2026"}));

    // The bulk menu "Delete 2 Meetings…", "-", "[Advanced]" becomes the two advanced items, a
    // separator and the deletion. Only showing is allowed here, yet both deletions keep their
    // places, since an action that is not allowed disables its item without removing it.
    const auto several = MeetingMenuContents::selection(MeetingMenuContents::bulk(2, {Action::showInFinder}));
    ASSERT_TRUE(several);
    EXPECT_EQ(titles(*several), (std::vector<std::string>{"Show 2 in File Manager", "Delete Audio of 2 Meetings\u2026",
                                                          "-", "Delete 2 Meetings\u2026"}));

    // A menu without items has no Advanced submenu to lift out, and gives no header menu rather
    // than an empty one.
    EXPECT_FALSE(MeetingMenuContents::selection({}).has_value());
}

}  // namespace MeetingMenuContentsTests
}  // namespace auren
