#pragma once

#include <QMetaType>
#include <QVariant>

#include <memory>

#include "AurenMeeting/Workspace/Review/Choices/AssignChoice.hpp"
#include "AurenMeeting/Workspace/Review/Choices/HintChoice.hpp"

// A speaker menu item's choice travels in its QAction's data as the shared
// pointer the item description holds.
Q_DECLARE_METATYPE(std::shared_ptr<const auren::AssignChoice>)
Q_DECLARE_METATYPE(std::shared_ptr<const auren::HintChoice>)

namespace auren::TurnMenuChoices {

// The choice an item's data holds; null when it holds none of that kind.
template <class Choice>
std::shared_ptr<const Choice> held(const QVariant& data) {
    using Held = std::shared_ptr<const Choice>;
    return data.metaType() == QMetaType::fromType<Held>() ? data.value<Held>() : nullptr;
}
inline std::shared_ptr<const AssignChoice> assignChoice(const QVariant& data) { return held<AssignChoice>(data); }
inline std::shared_ptr<const HintChoice> hintChoice(const QVariant& data) { return held<HintChoice>(data); }

}  // namespace auren::TurnMenuChoices
