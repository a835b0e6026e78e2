# ggml's threads of one graph wait for each other at the end of every node.
# As published they spin there (a pause instruction in a loop) for as long
# as the slowest thread takes, and on a core that another program holds the
# slowest thread may not run for a whole time slice: a decode beside a busy
# neighbour then burns minutes of CPU. The engines compile a copy of
# ggml-cpu.c in which a waiting thread spins for a few microseconds and then
# sleeps on a futex until the last thread arrives (the last one wakes the
# sleepers only when there are any), and in which the thread pool that ggml
# makes for each graph does not poll for its work (poll 0: its threads wait
# on its condition variable).
#
# engines_ggml_cpu_copy(<cpp folder> <prefix> <output variable>)
#   <prefix> is the package's renaming of ggml's names (WSP_ or LM_); sets
#   the output variable to the copy's path. Fails when the source does not
#   hold the code it replaces (another version of ggml).
set(ENGINES_GGML_BARRIER_SPINS 2048 CACHE STRING
    "Pause instructions a thread spins at a ggml barrier before it sleeps")

include("${CMAKE_CURRENT_LIST_DIR}/SourceCopy.cmake")

function(engines_ggml_cpu_copy src prefix out_var)
  string(TOLOWER "${prefix}" lower)
  set(source "${src}/ggml-cpu/ggml-cpu.c")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}" "${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
  file(READ "${source}" text)
  engines_source_replace(ggml-cpu.c text
    "    atomic_int ${prefix}GGML_CACHE_ALIGN n_barrier_passed;\n"
    "    atomic_int ${prefix}GGML_CACHE_ALIGN n_barrier_passed;\n    atomic_int n_barrier_sleepers; // threads asleep at the barrier\n")
  engines_source_replace(ggml-cpu.c text
    "        threadpool->n_barrier_passed = 0;\n"
    "        threadpool->n_barrier_passed = 0;\n        threadpool->n_barrier_sleepers = 0;\n")
  engines_source_replace(ggml-cpu.c text
"        // exit barrier (full seq-cst fence)
        atomic_fetch_add_explicit(&tp->n_barrier_passed, 1, memory_order_seq_cst);
        return;
"
"        // exit barrier (full seq-cst fence), waking the threads asleep at it
        atomic_fetch_add_explicit(&tp->n_barrier_passed, 1, memory_order_seq_cst);
        if (atomic_load_explicit(&tp->n_barrier_sleepers, memory_order_seq_cst) > 0) {
            syscall(SYS_futex, (int *) &tp->n_barrier_passed, FUTEX_WAKE_PRIVATE, INT_MAX, NULL, NULL, 0);
        }
        return;
")
  engines_source_replace(ggml-cpu.c text
"    // wait for other threads
    while (atomic_load_explicit(&tp->n_barrier_passed, memory_order_relaxed) == n_passed) {
        ${lower}ggml_thread_cpu_relax();
    }
"
"    // wait for other threads: a short spin, then asleep until the last one
    // passes (it wakes the sleepers it sees; one that counts itself after
    // that finds the count passed and does not sleep)
    for (int spins = 0; atomic_load_explicit(&tp->n_barrier_passed, memory_order_relaxed) == n_passed; ++spins) {
        if (spins < ${ENGINES_GGML_BARRIER_SPINS}) {
            ${lower}ggml_thread_cpu_relax();
            continue;
        }
        atomic_fetch_add_explicit(&tp->n_barrier_sleepers, 1, memory_order_seq_cst);
        if (atomic_load_explicit(&tp->n_barrier_passed, memory_order_seq_cst) == n_passed) {
            syscall(SYS_futex, (int *) &tp->n_barrier_passed, FUTEX_WAIT_PRIVATE, n_passed, NULL, NULL, 0);
        }
        atomic_fetch_sub_explicit(&tp->n_barrier_sleepers, 1, memory_order_seq_cst);
    }
")
  engines_source_replace(ggml-cpu.c text
    "        struct ${lower}ggml_threadpool_params ttp = ${lower}ggml_threadpool_params_default(n_threads);\n"
    "        struct ${lower}ggml_threadpool_params ttp = ${lower}ggml_threadpool_params_default(n_threads);\n        ttp.poll = 0;\n")
  set(text "#include <limits.h>\n#include <linux/futex.h>\n#include <sys/syscall.h>\n#include <unistd.h>\n${text}")
  set(copy "${CMAKE_CURRENT_BINARY_DIR}/ggml-cpu-${lower}barrier.c")
  engines_source_write("${copy}" "${text}")
  set(${out_var} "${copy}" PARENT_SCOPE)
endfunction()
