#pragma once

#include <QMetaType>

#include <memory>

#include "AurenMeeting/Workspace/Review/Choices/JoinChoice.hpp"
#include "AurenMeeting/Workspace/Review/Choices/SplitChoice.hpp"

// The split a "Split Turn Here" item carries, and the join of a "Join With
// Previous Turn" item, travel in its QAction's data as the shared pointer
// the offer holds.
Q_DECLARE_METATYPE(std::shared_ptr<const auren::SplitChoice>)
Q_DECLARE_METATYPE(std::shared_ptr<const auren::JoinChoice>)
