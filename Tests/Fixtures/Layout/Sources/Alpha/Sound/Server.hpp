#pragma once

#include <pulse/context.h>

#include "Alpha/Base/Error.hpp"
#include "Alpha/Sound/Handle.hpp"
