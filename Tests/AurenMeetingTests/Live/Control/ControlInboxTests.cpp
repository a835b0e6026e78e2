/*
 * Runs ControlInbox against session folders on disk: files are put into the control folder, then
 * polled, withdrawn, swept as leftovers or shut out by the .closed marker, and the answers are
 * compared together with what is left in the folder. Most polls go through pollOnce, and describe
 * turns an item into one line of text, so that requests and rejections compare alike. Failures
 * come from a SystemEnv whose file steps fail on purpose. The last test lets withdrawals race with
 * a helper process that takes requests from the same folder.
 */
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Live/Control/ControlInbox.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "AurenCore/Base/Log.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "ControlTestSupport.hpp"
#include "Support/FileLayerFaults.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace ControlInboxTests {

using nlohmann::json;

using namespace testsupport;

// A new inbox for each call, so nothing an inbox remembers from one poll reaches the next. The
// test of the log line that may come once keeps its own inbox instead.
std::vector<ControlInbox::Item> pollOnce(const ControlSession& session, const SystemEnv& env = SystemEnv::host()) {
    ControlInbox inbox(session.folder, session.id, env);
    return inbox.poll();
}

// An item that is not a request is taken to be a rejection; std::get throws if it is neither, so a
// new kind of item cannot pass as one of these two.
std::string describe(const ControlInbox::Item& item) {
    if (const auto* request = std::get_if<ControlRequest>(&item)) return "request " + request->id;
    const auto& rejected = std::get<ControlInbox::Rejected>(item);
    return "rejected " + rejected.file + ": " + rejected.reason;
}

TEST(ControlInbox, ChecksEachRequestFile) {
    struct Case {
        const char* what;
        std::function<std::string(const std::string& id, const std::string& sessionID)> bytes;
        std::string reason;  // empty: taken as a request
    };
    // Starts from a request that fits this ID and session and changes one thing, so the reason
    // given can only stem from that change.
    auto with = [](std::function<void(json&)> change) {
        return [change](const std::string& id, const std::string& sessionID) {
            json request = requestJSON(id, sessionID);
            change(request);
            return AurenJSON::encode(request, true);
        };
    };
    // Spaces after a JSON value are allowed, so the two padded cases differ in size alone: 4096
    // bytes are taken, 4097 are not. The encoded request has to be shorter than size, because
    // resize would cut a longer one.
    auto padded = [](std::size_t size) {
        return [size](const std::string& id, const std::string& sessionID) {
            std::string text = AurenJSON::encode(requestJSON(id, sessionID), false);
            text.resize(size, ' ');
            return text;
        };
    };
    auto fixed = [](std::string text) { return [text](const std::string&, const std::string&) { return text; }; };
    // The reasons also pin down which check answers: a schemaVersion of the wrong type is no
    // control request, while a missing one counts as an unsupported version.
    const Case cases[] = {
        {"4096 bytes", padded(4096), ""},
        {"4097 bytes", padded(4097), "It is larger than 4 KiB."},
        {"not JSON", fixed("stop please"), "It is not a control request."},
        {"an array", fixed("[]"), "It is not a control request."},
        {"a string", fixed("\"stop\""), "It is not a control request."},
        {"schemaVersion as a string", with([](json& r) { r["schemaVersion"] = "1"; }), "It is not a control request."},
        {"a bad createdAt", with([](json& r) { r["createdAt"] = "yesterday"; }), "It is not a control request."},
        {"no schemaVersion", with([](json& r) { r.erase("schemaVersion"); }), "Its schema version is not supported."},
        {"schemaVersion 2", with([](json& r) { r["schemaVersion"] = 2; }), "Its schema version is not supported."},
        {"another session", with([](json& r) { r["sessionID"] = newUUIDString(); }), "It is for another session."},
        {"an unknown command", with([](json& r) { r["command"] = "explode"; }), "Its command is unknown."},
        {"an id in other letter case",
         with([](json& r) {
             // The file keeps the name made from the unchanged ID. Both spellings are the same
             // UUID, so the rejection shows that the inbox compares ID and file name as text,
             // letter case included.
             std::string id = r["id"];
             for (char& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
             r["id"] = id;
         }),
         "Its ID does not match its file name."},
    };
    for (const auto& c : cases) {
        ControlSession session;
        const std::string id = newUUIDString();
        const auto file = session.put(id + ".json", c.bytes(id, session.id));
        const auto items = pollOnce(session);
        // This has to stop the test when it fails, since items[0] is read next.
        ASSERT_EQ(items.size(), 1u) << c.what;
        if (c.reason.empty()) {
            EXPECT_EQ(describe(items[0]), "request " + id) << c.what;
        } else {
            EXPECT_EQ(describe(items[0]), "rejected " + id + ".json: " + c.reason) << c.what;
        }
        EXPECT_FALSE(entryExists(file)) << c.what << ": taken or rejected files are removed";
    }
}

TEST(ControlInbox, EntriesThatAreNotRegularFilesAreRemovedButNeverFollowed) {
    ControlSession session;
    const auto target = session.root / "target.json";
    // A well-formed request with an ID of its own: if the link were followed, the reason would be
    // that the ID does not match the file name, not the one expected below.
    const std::string targetBytes = AurenJSON::encode(requestJSON(newUUIDString(), session.id), true);
    writeFile(target, targetBytes);
    const std::string link = newUUIDString() + ".json";
    ASSERT_EQ(::symlink(target.c_str(), (session.control / link).c_str()), 0);
    const std::string folder = newUUIDString() + ".json";
    ASSERT_EQ(::mkdir((session.control / folder).c_str(), 0700), 0);

    const auto items = pollOnce(session);
    // A set, because the order of the two rejections is not part of what is tested.
    std::set<std::string> seen;
    for (const auto& item : items) seen.insert(describe(item));
    EXPECT_EQ(seen, (std::set<std::string>{"rejected " + link + ": It is not a regular file.",
                                           "rejected " + folder + ": It is not a regular file."}));
    EXPECT_FALSE(entryExists(session.control / link));
    EXPECT_FALSE(entryExists(session.control / folder));
    // Removing the link must leave the file it points to as it was.
    EXPECT_EQ(readFile(target), targetBytes);
}

TEST(ControlInbox, RequestsComeOrderedBySendingTimeThenIDAndBeforeRejections) {
    ControlSession session;
    // File names sort against the wanted order.
    const std::string late = "00000000-0000-4000-8000-000000000001";
    // Its ID is higher than that of the late request but its time is lower, 100 against 200, so
    // sorting by ID alone would swap the two.
    const std::string early = "00000000-0000-4000-8000-000000000002";
    const std::string unsent = "00000000-0000-4000-8000-000000000003";
    const std::string tieA = "00000000-0000-4000-8000-00000000000A";
    const std::string tieB = "00000000-0000-4000-8000-00000000000B";
    session.putRequest(requestJSON(late, session.id, "stop", 200));
    session.putRequest(requestJSON(early, session.id, "pause", 100));
    // Sent without a time, which puts it before the requests that have one although its ID is
    // higher than two of theirs.
    session.putRequest(requestJSON(unsent, session.id, "resume"));
    // Both markers carry the time 300, so the ID decides. B is written first, so the order of
    // writing cannot give the expected result by chance.
    session.putRequest(requestJSON(tieB, session.id, "marker", 300));
    session.putRequest(requestJSON(tieA, session.id, "marker", 300));
    // Its name sorts before the others, yet as a rejection it has to come last.
    session.put("00000000-0000-4000-8000-000000000000.json", "damaged");

    const auto items = pollOnce(session);
    std::vector<std::string> order;
    for (const auto& item : items) order.push_back(describe(item));
    EXPECT_EQ(order, (std::vector<std::string>{
                         "request " + unsent, "request " + early, "request " + late, "request " + tieA,
                         "request " + tieB,
                         "rejected 00000000-0000-4000-8000-000000000000.json: It is not a control request."}));
}

TEST(ControlInbox, OnlyRequestNamesAreTakenAndLeftoversAreVisibleJSONFiles) {
    ControlSession session;
    // Without the leading dot this would be a valid request name; the dot alone keeps it from
    // being polled.
    const std::string hiddenRequest = "." + newUUIDString() + ".json";
    for (const auto& name : {std::string(".closed"), hiddenRequest, std::string("notes.txt"), std::string("notauuid.json")}) {
        session.put(name, "x");
    }
    EXPECT_TRUE(pollOnce(session).empty());
    for (const auto& name : {".closed", "notes.txt", "notauuid.json"}) EXPECT_TRUE(entryExists(session.control / name));
    EXPECT_TRUE(entryExists(session.control / hiddenRequest));

    // The sweep takes more than a poll does: notauuid.json is no request name but a visible JSON
    // file, so it goes and is the one counted. The two names with a leading dot stay, the .closed
    // marker among them.
    EXPECT_EQ(ControlInbox::removeLeftovers(session.folder, testEnv()), 1);
    EXPECT_FALSE(entryExists(session.control / "notauuid.json"));
    EXPECT_TRUE(entryExists(session.control / ".closed"));
    EXPECT_TRUE(entryExists(session.control / hiddenRequest));
}

TEST(ControlInbox, AMarkerLabelIsCutToTwoHundredCharacters) {
    ControlSession session;
    json request = requestJSON(newUUIDString(), session.id, "marker");
    std::string label;
    // Each emoji takes 4 bytes in UTF-8, so the label has 1200 bytes and the cut leaves 200 * 4 =
    // 800. A cut at 200 bytes would keep just 50 emoji.
    for (int i = 0; i < 300; ++i) label += "\xF0\x9F\x91\x8D";  // one emoji a character
    request["label"] = label;
    session.putRequest(request);
    const auto items = pollOnce(session);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(std::get<ControlRequest>(items[0]).label, label.substr(0, 200 * 4));
}

TEST(ControlInbox, ALinkedControlFolderIsReportedOnceAndNeverRead) {
    // Starts without a control folder, so that the link can take its place; symlink fails if the
    // name already exists.
    ControlSession session(false);
    const auto elsewhere = session.root / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    const std::string id = newUUIDString();
    // A request meant for this very session: it would be taken if the link were followed, so the
    // empty polls below mean something.
    writeFile(elsewhere / (id + ".json"), AurenJSON::encode(requestJSON(id, session.id), true));
    ASSERT_EQ(::symlink(elsewhere.c_str(), session.control.c_str()), 0);

    LogCapture log;
    // The same inbox has to do both polls, because it is the inbox that must remember having
    // reported the problem.
    ControlInbox inbox(session.folder, session.id, testEnv());
    EXPECT_TRUE(inbox.poll().empty());
    EXPECT_TRUE(inbox.poll().empty());
    EXPECT_EQ(log.messages("recorder"),
              std::vector<std::string>{"Session " + session.id + ": control requests unreadable: control is not a folder"});
    EXPECT_TRUE(entryExists(elsewhere / (id + ".json")));
}

TEST(ControlInbox, WithdrawingTakesOnlyRequestNames) {
    ControlSession session;
    session.put("not-a-uuid.json", "x");
    // The file is there, so the refusal comes from the name and not from a missing file.
    EXPECT_FALSE(ControlInbox::removeRequest("not-a-uuid", session.folder, testEnv()));
    EXPECT_TRUE(entryExists(session.control / "not-a-uuid.json"));
    const std::string id = newUUIDString();
    session.putRequest(requestJSON(id, session.id));
    EXPECT_TRUE(ControlInbox::removeRequest(id, session.folder, testEnv()));
    // The file is gone by now. True is kept for the call that really removed the request, which
    // lets a caller know whether it was withdrawn or someone else got it.
    EXPECT_FALSE(ControlInbox::removeRequest(id, session.folder, testEnv()));
}

TEST(ControlInbox, ClosingMakesTheMarkerOnceAndForAll) {
    // There is no control folder yet, so closing has to make it as well, with mode 0700.
    ControlSession session(false);
    EXPECT_TRUE(ControlInbox::closePublication(session.folder, testEnv()));
    // Closing again finds the marker in place and counts as success.
    EXPECT_TRUE(ControlInbox::closePublication(session.folder, testEnv()));
    EXPECT_EQ(permissionsOf(session.control), 0700u);
    EXPECT_TRUE(entryExists(session.control / ".closed"));
    EXPECT_TRUE(ControlInbox::removeClosedMarker(session.folder, testEnv()));
    EXPECT_FALSE(entryExists(session.control / ".closed"));

    LogCapture log;
    // Here the session folder itself does not exist. Closing does not pass over that: it answers
    // false and logs one line.
    EXPECT_FALSE(ControlInbox::closePublication(session.root / (newUUIDString() + ".auren"), testEnv()));
    EXPECT_EQ(log.messages("recorder").size(), 1u);
}

// A file step of the inbox failing (a step of the environment it is given):
// the failure is logged and answered as false, and no request is lost: a request read but not removed is still
// handled, and every file that could not be removed is still there.
TEST(ControlInbox, AFailedFileStepIsReportedAndLosesNoRequest) {
    // One ID for all the cases, so the table can name the file in advance; each case has a session
    // of its own, so the files never meet.
    const std::string request = newUUIDString();
    const std::string requestFile = request + ".json";
    struct Case {
        std::string name;
        std::function<void(const ControlSession&)> prepare;
        std::function<std::string(const ControlSession&, const SystemEnv&)> operation;  // what the inbox answered
        // The file steps that are to fail, each named by its call and the entry it works on.
        std::vector<testsupport::FailingStep> failing;
        std::string answer;
        std::vector<std::string> left;  // the control folder's names afterwards
    };
    const auto putRequest = [&](const ControlSession& session) {
        session.putRequest(requestJSON(request, session.id));
    };
    const auto putMarker = [](const ControlSession& session) { session.put(".closed", ""); };
    const auto nothing = [](const ControlSession&) {};
    const auto polled = [](const ControlSession& session, const SystemEnv& env) {
        // The texts are joined without a separator, which is clear enough because the case puts in
        // a single request. A poll that gives nothing leaves the string empty.
        std::string seen;
        for (const auto& item : pollOnce(session, env)) seen += describe(item);
        return seen;
    };
    const auto closed = [](const ControlSession& session, const SystemEnv& env) {
        return std::string(ControlInbox::closePublication(session.folder, env) ? "closed" : "open");
    };
    // The first case lists the same unlink twice, so two removals of that file fail. The request
    // is still handed out, and its file is still there afterwards.
    const std::vector<Case> cases = {
        {"a taken request cannot be removed", putRequest, polled,
         {{"unlink " + requestFile}, {"unlink " + requestFile}}, "request " + request, {requestFile}},
        {"a withdrawn request cannot be removed", putRequest,
         [&](const ControlSession& session, const SystemEnv& env) {
             return std::string(ControlInbox::removeRequest(request, session.folder, env) ? "removed" : "kept");
         },
         {{"unlink " + requestFile}}, "kept", {requestFile}},
        {"a leftover cannot be removed", putRequest,
         [](const ControlSession& session, const SystemEnv& env) {
             return std::to_string(ControlInbox::removeLeftovers(session.folder, env));
         },
         {{"unlink " + requestFile}}, "0", {requestFile}},
        {"the marker cannot be removed", putMarker,
         [](const ControlSession& session, const SystemEnv& env) {
             return std::string(ControlInbox::removeClosedMarker(session.folder, env) ? "removed" : "kept");
         },
         {{"unlink .closed"}}, "kept", {".closed"}},
        {"the marker cannot be flushed", nothing, closed, {{"fsync .closed"}}, "open", {}},
        {"the marker cannot be published", nothing, closed, {{"rename .closed"}}, "open", {}},
        {"the published marker's folder cannot be flushed", nothing, closed, {{"fsync control/"}}, "open", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A trial run on a session of its own finds the numbers of the steps named in the case.
        // The callback gets the numbers to fail so far and repeats the operation with them, so a
        // step that comes up only after an earlier failure can be found too.
        const auto failing = testsupport::failingInTurn(c.failing, [&](const std::set<int>& before) {
            ControlSession probe;
            c.prepare(probe);
            return testsupport::withFailingSteps(before, [&](const SystemEnv& env) { c.operation(probe, env); });
        });
        ASSERT_TRUE(failing);

        // The trial has already changed its folder, so the real run needs a new one. The log is
        // captured from here on, which keeps the lines of the trial out of the count.
        ControlSession session;
        c.prepare(session);
        LogCapture log;
        std::string answer;
        // Steps fail by number, so this run has to go through the same steps as the trial: same
        // preparation, same operation.
        testsupport::withFailingSteps(*failing, [&](const SystemEnv& env) { answer = c.operation(session, env); });
        EXPECT_EQ(answer, c.answer);
        // One line for each case, also for the one in which two steps fail.
        EXPECT_EQ(log.messages("recorder").size(), 1u);
        // In the last case the marker was already published when flushing its folder failed, and
        // still the folder must end up empty: the answer "open" may not leave a marker behind.
        EXPECT_EQ(namesIn(session.control), c.left);
    }
}

TEST(ControlInbox, EachRequestIsTakenOrWithdrawnNeverBothOrNeither) {
    ControlSession session;
    ChildProcess taker(std::string(AUREN_TEST_HELPERS_DIR) + "/inbox_taker", {session.folder.string(), session.id});
    // Waits until the helper is running, so that the requests below race with it instead of piling
    // up before it starts.
    ASSERT_EQ(taker.readLine(), "ready");
    std::set<std::string> sent, withdrawn;
    for (int round = 0; round < 400; ++round) {
        const std::string id = newUUIDString();
        sent.insert(id);
        AtomicFile::create(AurenJSON::encode(requestJSON(id, session.id), true), session.control / (id + ".json"),
                           0600, testsupport::testEnv());
        // Rounds 0, 3, 6 and so on are left to the taker, 134 of the 400. The other 266 are raced
        // for, and one counts as withdrawn only if removeRequest says that this call removed it.
        if (round % 3 != 0 && ControlInbox::removeRequest(id, session.folder, testEnv())) withdrawn.insert(id);
    }
    taker.closeInput();
    std::set<std::string> taken;
    // What follows "took " is the ID, hence substr(5). A second insert of the same ID fails, which
    // shows a request taken twice.
    for (std::string line = taker.readLine(); line != "done"; line = taker.readLine()) {
        ASSERT_EQ(line.rfind("took ", 0), 0u) << line;
        EXPECT_TRUE(taken.insert(line.substr(5)).second) << "taken twice: " << line;
    }
    EXPECT_EQ(taker.wait(), 0);
    // Exactly one of the two must be true: both would mean a request taken and also withdrawn,
    // neither a request that got lost.
    for (const auto& id : sent) EXPECT_NE(taken.contains(id), withdrawn.contains(id)) << id;
    const UniqueFD control(::open(session.control.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_TRUE(ControlInbox::entries(control.get()).empty());
}

}  // namespace ControlInboxTests
}  // namespace auren
