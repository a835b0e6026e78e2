#pragma once

// Shared libraries that a program opens at the first call of one of their
// functions instead of at its start. A program that links the large
// libraries of the document, voice, media and recognition code it rarely
// runs (each bringing tens of libraries of its own) would otherwise load and
// bind all of them before main, in every command, recorder and helper.
//
// A library is declared once, with the name the dynamic loader knows it by:
//     AUREN_LAZY_LIBRARY(avformat, "libavformat.so.59")
// and each of its functions that the program calls, by its symbol's name (a
// C++ function by its mangled name):
//     AUREN_LAZY_FUNCTION(avformat, avformat_open_input)
// That defines the function's symbol in the program: a jump through a slot
// that first holds the way to the library. The first call opens the library
// (once, whatever the threads), looks the function up, puts it in the slot
// and goes on to it with the caller's arguments untouched, so that callers
// keep calling the library's own declarations. A library or function that
// cannot be had ends the program with one sentence naming it, as the dynamic
// loader does at a start. The jump is written for x86-64; elsewhere the
// macros declare nothing and the program links the libraries themselves
// (cmake/AurenLazyLibraries.cmake), opened at its start.

#include <mutex>

namespace auren {

class LazyLibrary {
public:
    explicit constexpr LazyLibrary(const char* soname) noexcept : soname_(soname) {}
    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;

    // The address of the function `name` of the library, which is opened at
    // the first call; ends the program when either cannot be had.
    void* function(const char* name);

private:
    const char* soname_;
    std::once_flag opened_;
    void* handle_ = nullptr;
};

// One declared function: its slot, its name and its library.
struct LazyFunction {
    void** slot;
    const char* name;
    LazyLibrary* library;
};

}  // namespace auren

#if defined(__x86_64__)

#define AUREN_LAZY_LIBRARY(library, soname)                                      \
    namespace auren::lazylibraries {                                             \
    ::auren::LazyLibrary library{soname};                                        \
    }

// The symbol `name` jumps through its slot; the slot first holds its first
// call, which hands its LazyFunction (in r11, which no argument uses) to
// auren_lazy_bind (LazyLibrary.cpp).
#define AUREN_LAZY_FUNCTION(library, name)                                                           \
    extern "C" void auren_lazy_first_##name() __attribute__((visibility("hidden")));                 \
    extern "C" __attribute__((visibility("hidden"))) void* auren_lazy_slot_##name;                   \
    void* auren_lazy_slot_##name = reinterpret_cast<void*>(&auren_lazy_first_##name);                \
    extern "C" __attribute__((visibility("hidden"))) const ::auren::LazyFunction                     \
        auren_lazy_function_##name;                                                                  \
    const ::auren::LazyFunction auren_lazy_function_##name{&auren_lazy_slot_##name, #name,           \
                                                           &::auren::lazylibraries::library};        \
    asm(".text\n"                                                                                    \
        ".globl " #name "\n"                                                                         \
        ".type " #name ", @function\n" #name ":\n"                                                   \
        "\tjmp *auren_lazy_slot_" #name "(%rip)\n"                                                   \
        ".size " #name ", .-" #name "\n"                                                             \
        ".globl auren_lazy_first_" #name "\n"                                                        \
        ".hidden auren_lazy_first_" #name "\n"                                                       \
        ".type auren_lazy_first_" #name ", @function\n"                                              \
        "auren_lazy_first_" #name ":\n"                                                              \
        "\tleaq auren_lazy_function_" #name "(%rip), %r11\n"                                         \
        "\tjmp auren_lazy_bind\n"                                                                    \
        ".size auren_lazy_first_" #name ", .-auren_lazy_first_" #name "\n");

#else

#define AUREN_LAZY_LIBRARY(library, soname)
#define AUREN_LAZY_FUNCTION(library, name)

#endif
