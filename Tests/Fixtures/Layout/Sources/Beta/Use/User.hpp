#pragma once

#include "Alpha/Base/Error.hpp"
#include "Alpha/Sound/Handle.hpp"
#include "Alpha/Text/Words.hpp"
