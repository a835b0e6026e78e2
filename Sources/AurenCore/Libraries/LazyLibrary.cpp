#include "AurenCore/Libraries/LazyLibrary.hpp"

#include <dlfcn.h>
#include <errno.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

namespace auren {

namespace {

// Ends the program with `sentence` on standard error, as the dynamic loader
// ends one whose library is missing.
[[noreturn]] void lazyLibraryFailed(const std::string& sentence) {
    const std::string line = std::string(program_invocation_short_name) + ": " + sentence + "\n";
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t wrote = ::write(STDERR_FILENO, line.data() + written, line.size() - written);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) break;
        written += static_cast<std::size_t>(wrote);
    }
    std::_Exit(127);
}

std::string lazyLoaderError() {
    const char* error = ::dlerror();
    return error != nullptr ? error : "unknown error";
}

}  // namespace

void* LazyLibrary::function(const char* name) {
    std::call_once(opened_, [this] {
        void* handle = ::dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            lazyLibraryFailed("cannot load the shared library " + std::string(soname_) + ": " + lazyLoaderError());
        }
        handle_ = handle;
    });
    void* found = ::dlsym(handle_, name);
    if (found == nullptr) {
        lazyLibraryFailed("the shared library " + std::string(soname_) + " has no function " + name + ": " +
                          lazyLoaderError());
    }
    return found;
}

}  // namespace auren

#if defined(__x86_64__)

// The first call of a declared function: its LazyFunction's function is put
// in its slot, then called with the caller's arguments.
extern "C" __attribute__((visibility("hidden"))) void* auren_lazy_resolve(const auren::LazyFunction* function) {
    void* found = function->library->function(function->name);
    std::atomic_ref(*function->slot).store(found, std::memory_order_release);
    return found;
}

// The arguments a call may carry in registers (rdi, rsi, rdx, rcx, r8, r9;
// rax: a variadic call's vector count; xmm0-7) are kept across the lookup;
// the stack (and any argument on it) is left as the caller made it.
asm(".text\n"
    ".globl auren_lazy_bind\n"
    ".hidden auren_lazy_bind\n"
    ".type auren_lazy_bind, @function\n"
    "auren_lazy_bind:\n"
    "\tpushq %rbp\n"
    "\tmovq %rsp, %rbp\n"
    "\tsubq $192, %rsp\n"
    "\tmovq %rdi, 0(%rsp)\n"
    "\tmovq %rsi, 8(%rsp)\n"
    "\tmovq %rdx, 16(%rsp)\n"
    "\tmovq %rcx, 24(%rsp)\n"
    "\tmovq %r8, 32(%rsp)\n"
    "\tmovq %r9, 40(%rsp)\n"
    "\tmovq %rax, 48(%rsp)\n"
    "\tmovdqa %xmm0, 64(%rsp)\n"
    "\tmovdqa %xmm1, 80(%rsp)\n"
    "\tmovdqa %xmm2, 96(%rsp)\n"
    "\tmovdqa %xmm3, 112(%rsp)\n"
    "\tmovdqa %xmm4, 128(%rsp)\n"
    "\tmovdqa %xmm5, 144(%rsp)\n"
    "\tmovdqa %xmm6, 160(%rsp)\n"
    "\tmovdqa %xmm7, 176(%rsp)\n"
    "\tmovq %r11, %rdi\n"
    "\tcall auren_lazy_resolve\n"
    "\tmovq %rax, %r11\n"
    "\tmovq 0(%rsp), %rdi\n"
    "\tmovq 8(%rsp), %rsi\n"
    "\tmovq 16(%rsp), %rdx\n"
    "\tmovq 24(%rsp), %rcx\n"
    "\tmovq 32(%rsp), %r8\n"
    "\tmovq 40(%rsp), %r9\n"
    "\tmovq 48(%rsp), %rax\n"
    "\tmovdqa 64(%rsp), %xmm0\n"
    "\tmovdqa 80(%rsp), %xmm1\n"
    "\tmovdqa 96(%rsp), %xmm2\n"
    "\tmovdqa 112(%rsp), %xmm3\n"
    "\tmovdqa 128(%rsp), %xmm4\n"
    "\tmovdqa 144(%rsp), %xmm5\n"
    "\tmovdqa 160(%rsp), %xmm6\n"
    "\tmovdqa 176(%rsp), %xmm7\n"
    "\tleave\n"
    "\tjmp *%r11\n"
    ".size auren_lazy_bind, .-auren_lazy_bind\n");

#endif
