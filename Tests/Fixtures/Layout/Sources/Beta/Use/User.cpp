#include "Beta/Use/User.hpp"

#include <pulse/stream.h>

#include "Alpha/Sound/Server.hpp"
