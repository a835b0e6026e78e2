#include "Alpha/Text/Words.hpp"

#include <nlohmann/json.hpp>
