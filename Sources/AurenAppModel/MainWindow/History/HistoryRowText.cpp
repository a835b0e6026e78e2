/*
 * Fills a History row from a record and a time already written as text, building the spoken label
 * from the same parts as the visible ones.
 */
#include "AurenAppModel/MainWindow/History/HistoryRowText.hpp"

namespace auren {

HistoryRowText HistoryRowText::of(const DictationRecord& record, const std::string& time) {
    HistoryRowText text;
    text.app = record.app.value_or("Unknown app");
    text.time = time;
    text.badge = record.badge();
    text.warning = text.badge.has_value() && *text.badge != "Fixed";
    text.label = text.app + ", " + time;
    if (text.badge) text.label += ", " + *text.badge;
    text.label += ". " + record.text;
    return text;
}

}  // namespace auren
