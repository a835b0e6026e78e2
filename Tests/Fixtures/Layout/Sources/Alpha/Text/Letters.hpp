#pragma once

namespace fixture {
struct Letters {};
}  // namespace fixture
