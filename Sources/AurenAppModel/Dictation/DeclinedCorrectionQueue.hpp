#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Vocabulary/Correction.hpp"

namespace auren {

// The corrections that learning declined, waiting in order for the user to
// add, change or skip each one in the Corrections pane. A plain value.
class DeclinedCorrectionQueue {
public:
    // A user's edit of a dictation, kept while its declined corrections wait.
    struct PendingEdit {
        std::string recognized;           // the text learning compared against
        std::string edited;               // the edited text
        std::optional<UUID> dictation;    // the dictation it belongs to
        bool operator==(const PendingEdit&) const = default;

        // `edited` when `dictation` is given, is this edit's dictation and
        // `lastRecognized` is still its recognized text; nothing otherwise.
        std::optional<std::string> transcript(const std::optional<UUID>& dictation,
                                              std::string_view lastRecognized) const;
    };

    struct Item {
        Correction correction;
        std::optional<PendingEdit> edit;
        bool operator==(const Item&) const = default;
    };

    DeclinedCorrectionQueue() = default;
    // The rules waiting, in order, with no pending edit.
    explicit DeclinedCorrectionQueue(const std::vector<Correction>& pending);

    const std::vector<Item>& items() const noexcept { return items_; }
    // The waiting rules in queue order.
    std::vector<Correction> pending() const;
    bool isEmpty() const noexcept { return items_.empty(); }

    // Queues each rule with `edit`: in place of a waiting item with the same
    // heard phrase (compared in normalized form), else at the end.
    void receive(const std::vector<Correction>& rules, const std::optional<PendingEdit>& edit);

    // The first waiting rule when both field texts are blank; nothing when
    // either holds text or nothing waits.
    std::optional<Correction> prefill(std::string_view heard, std::string_view meant) const;

    // Removes and returns the first waiting item whose heard phrase is the
    // added rule's (normalized); nothing when none is.
    std::optional<Item> resolve(const Correction& added);

    // Removes the first waiting item and returns its rule.
    std::optional<Correction> skip();

private:
    std::vector<Item> items_;
};

}  // namespace auren
