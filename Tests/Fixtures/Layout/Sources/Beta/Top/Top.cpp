#include "Alpha/Text/Letters.hpp"
#include "Beta/Use/User.hpp"
