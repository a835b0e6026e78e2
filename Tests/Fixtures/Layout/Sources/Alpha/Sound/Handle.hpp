#pragma once

// Declared here; the library header stays in the .cpp files.
struct pa_context;
