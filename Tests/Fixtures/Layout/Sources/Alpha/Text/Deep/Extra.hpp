#pragma once

#include "Alpha/Base/Error.hpp"
#include "Alpha/Text/Letters.hpp"
