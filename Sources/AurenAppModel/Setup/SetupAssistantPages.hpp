#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenAppModel/Setup/SetupAssistantItem.hpp"
#include "AurenAppModel/Setup/SetupAssistantPage.hpp"
#include "AurenAppModel/Setup/SetupAssistantViewState.hpp"

// The setup assistant's pages: which page a view state shows, with every
// text, mark and button of it. Pure: the same view state always gives an
// equal page, and nothing but the view state is read.
namespace auren::SetupAssistantPages {

// The recurring texts.
inline constexpr std::string_view allowTitle = "Allow\u2026";
inline constexpr std::string_view allowedDetail = "Allowed";

// The page to show: the checklist page while `verify` is set, whatever the
// step; otherwise the step's page (the finish step's is the checklist page).
SetupAssistantPage page(const SetupAssistantViewState& state);

// The finish page ("Finish setup") and the check after the reopen ("Setup
// check"): one row per checklist item.
SetupAssistantPage checklistPage(const SetupAssistantViewState& state);

// The microphone's row on the language page.
SetupAssistantPage::Row microphoneRow(const SetupAssistantFacts& facts);

// The speech model's row on the language page, titled with `language`.
SetupAssistantPage::Row speechModelRow(const SetupAssistantFacts& facts, const std::string& language);

// The downloads' progress under a page, one line each (speech model, then
// speaker labels); none before the first downloads started or without lines.
std::optional<std::string> downloads(const SetupAssistantViewState& state);

// The trailing buttons of the language and Accessibility pages: "Next" last
// (the default button), "Continue Without" before it where the page allows
// going on without what it asks for.
std::vector<SetupAssistantPage::Button> continueButtons(const SetupAssistantFlow& flow,
                                                        const SetupAssistantFacts& facts);

// A checklist item's mark: done, waiting, missing and off become done,
// pending, problem and off.
SetupAssistantPage::Mark mark(SetupAssistantItem::State state);

// A checklist item's row title ("Microphone", "Speaker labels", ...).
std::string itemTitle(SetupAssistantItem::Kind kind);

}  // namespace auren::SetupAssistantPages
