#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenAppModel/Dictation/Control/DictationStatusFlow.hpp"
#include "AurenAppModel/Dictation/Streaming/DictationStreamWriter.hpp"
#include "AurenCore/Text/UTF16.hpp"
#include "Support/TestEnv.hpp"

namespace auren::apptests {

// A text field as an accessibility layer shows one: its text and selection
// in UTF-16 units. An insert is refused unless the field still holds the
// target's snapshot and selection; it replaces the selection and leaves the
// caret after the text. `advance` gives the next target only when the caret
// is right after the inserted text with nothing selected and the field grew
// by exactly the inserted length. `edit` changes the field as the user
// would.
class FakeField final : public TextInsertion {
public:
    static constexpr const char* changedReason =
        "Focus, selection, or nearby text changed; copy the transcript explicitly.";

    FakeField() : TextInsertion(DesktopAccess{testsupport::testEnv(), std::string(), nullptr}) {}

    mutable std::u16string text;
    mutable std::size_t selectionLocation = 0;
    mutable std::size_t selectionLength = 0;
    // Every insert asked for, in order.
    mutable std::vector<std::string> inserts;
    // The next insert is refused with this outcome.
    mutable std::optional<InsertionOutcome> refuse;
    // What the application adds after the next insert (an autocorrection).
    mutable std::string addAfterInsert;

    InsertionTarget target() const {
        return InsertionTarget{.pid = 4242,
                               .window = 5,
                               .selectionLocation = selectionLocation,
                               .selectionLength = selectionLength,
                               .snapshot = UTF16::decoded(text)};
    }
    std::string contents() const { return UTF16::decoded(text); }
    // The user selects `length` units from `location`, or types `typed` at the caret.
    void select(std::size_t location, std::size_t length) const {
        selectionLocation = location;
        selectionLength = length;
    }
    void typeAtCaret(const std::string& typed) const {
        const std::u16string units = UTF16::units(typed);
        text.insert(selectionLocation, units);
        selectionLocation += units.size();
    }

    InsertionOutcome insert(std::string_view inserted, const InsertionTarget& at) const override {
        inserts.emplace_back(inserted);
        if (refuse) return *std::exchange(refuse, std::nullopt);
        if (at.snapshot != contents() || at.selectionLocation != selectionLocation ||
            at.selectionLength != selectionLength) {
            return InsertionOutcome::targetChanged(changedReason);
        }
        const std::u16string units = UTF16::units(inserted);
        text.replace(selectionLocation, selectionLength, units);
        selectionLocation += units.size();
        selectionLength = 0;
        if (!addAfterInsert.empty()) typeAtCaret(std::exchange(addAfterInsert, std::string()));
        return InsertionOutcome::inserted();
    }
    std::optional<InsertionTarget> advance(const InsertionTarget& from, std::string_view inserted) const override {
        const std::size_t length = UTF16::units(inserted).size();
        const std::size_t expected = UTF16::units(from.snapshot).size() - from.selectionLength + length;
        if (selectionLength != 0 || selectionLocation != from.selectionLocation + length || text.size() != expected) {
            return std::nullopt;
        }
        return target();
    }
};

// The streamed writer over a fake field or a typed-into application, with
// the status flow's conclusion; dictation on.
struct StreamWriting {
    std::shared_ptr<DictationSwitchState> state = std::make_shared<DictationSwitchState>();
    std::shared_ptr<DictationSessionState> session = std::make_shared<DictationSessionState>();
    std::shared_ptr<FakeField> field = std::make_shared<FakeField>();
    bool removeFillers = true;
    std::vector<std::string> typed;
    // What typing answers; typed when none.
    std::optional<InsertionOutcome> typingAnswer;
    std::unique_ptr<DictationStatusFlow> flow;
    std::shared_ptr<DictationStreamWriter> writer;

    StreamWriting() {
        state->enabled = true;
        flow = std::make_unique<DictationStatusFlow>(DictationStatusContext{.state = state, .session = session});
        writer = std::make_shared<DictationStreamWriter>(DictationStreamContext{
            .state = state,
            .session = session,
            .fields = field,
            .removeFillers = [this] { return removeFillers; },
            .locale = [] { return std::string("en-US"); },
            .corrections = [] { return CorrectionList(); },
            .conclude =
                [this](const InsertionOutcome& outcome, const std::string& unwritten, bool partial) {
                    flow->conclude(outcome, unwritten, partial);
                },
        });
    }
    void intoField() { session->target = DictationDestination::field(field->target()); }
    void intoKeys(const std::string& app = "Editor", bool terminal = false) {
        session->typedAppName = app;
        session->target = DictationDestination::keystrokes(KeystrokeDestination{
            .pid = 4343, .appName = app, .isTerminal = terminal, .type = [this](std::string_view text) {
                if (typingAnswer) return *typingAnswer;
                typed.emplace_back(text);
                return InsertionOutcome::typed();
            }});
    }
    // One status update's committed text, as the session hands it on.
    void commit(const std::string& committed) { writer->stream(writer->cleanedForStreaming(committed)); }
    // The end of the dictation without a model fix.
    bool finish(const std::string& final, const std::optional<std::string>& writing = std::nullopt) {
        const std::optional<DictationDestination> target = std::exchange(session->target, std::nullopt);
        return writer->finish(final, target, writing);
    }
    std::string written() const {
        std::string all;
        for (const std::string& piece : typed) all += piece;
        return all;
    }
};

}  // namespace auren::apptests
