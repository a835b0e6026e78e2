# make        installs what is missing and builds everything (release): the tool is build/release/murmel
# make engines builds whisper.cpp, llama.cpp and the voice activity model once (build/engines);
#             every configuration below imports that build
# make bench  builds the benchmarks under Bench/ in Release and runs them
# make test   installs what is missing (with the test tools' Python packages, build/test-tools),
#             builds a sanitized debug build, fetches the tests' real models into the test model
#             cache (${AUREN_TEST_MODELS:-${XDG_CACHE_HOME:-~/.cache}/murmel-test-models}) and
#             runs every test, and the threaded tests (label tsan) again under
#             ThreadSanitizer (build/tsan) beside them; at its end it prints the wall and CPU
#             seconds of each phase (engines, debug build, model prefetch, debug
#             tests, tsan build, tsan tests) beside the change from its last run
#             that succeeded; each suite's CPU and wall seconds are in
#             build/debug/suite-times.txt and build/tsan/suite-times.txt
#             (`sort -rn` lists the costliest first)
# make test-busy  is make test with each of its CTest runs beside a busy loop
#             pinned to every core it may use (scripts/beside-busy-loops), as on
#             a desktop that other programs keep busy: the suites wait for
#             events, and stop only once they make no progress
#             (Tests/Tools/suite-watchdog), so they pass there too; under
#             taskset the loops hold the cores it allows
JOBS ?= $(shell nproc)
# CTest counts two slots per core: a suite that mostly waits takes one, one
# that computes takes two (cmake/AurenTestSuites.cmake).
TEST_SLOTS = $(shell echo $$((2 * $(JOBS))))
# Every build of our sources uses Clang 16, the compiler the tests prove: it
# compiles the sanitized test builds in two thirds of the time GCC takes at
# -O0, and GCC 12 destroys twice a closure passed by value to a coroutine
# that the same expression awaits (its optimized `murmel read` freed a path
# twice and aborted). The engines (build/engines) are C and plain C++ and
# keep the system compiler.
COMPILERS ?= -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16
# The compiler cache (scripts/packages.txt installs it) keeps what was
# compiled before, so that a `make clean`, a fresh clone in the same folder or
# a switch back to an earlier commit compiles only what changed, and so does a
# clone in another folder that shares the cache (CCACHE_DIR): the test builds
# keep their clone's folder out of what the cache compares (CMakeLists.txt,
# the precompiled headers and __FILE__; Tests/Support/TestPaths.hpp).
# CCACHE_DISABLE=1 builds without it.
CCACHE = $(shell command -v ccache 2>/dev/null)
CACHE_LAUNCHER = $(if $(CCACHE),-DCMAKE_C_COMPILER_LAUNCHER=$(CCACHE) -DCMAKE_CXX_COMPILER_LAUNCHER=$(CCACHE))
export CCACHE_BASEDIR ?= $(CURDIR)
export CCACHE_NOHASHDIR ?= 1
export CCACHE_SLOPPINESS ?= pch_defines,time_macros
# Each phase of `make test` is timed into build/phases (scripts/phase-times).
PHASE = $(CURDIR)/scripts/phase-times --dir $(CURDIR)/build/phases
# Empty, or the command each CTest run runs beside (make test-busy).
BUSY_LOOPS ?=
TEST_PHASES = engines "debug build" "model prefetch" "debug tests" "tsan build" "tsan tests"

.PHONY: all deps test-tools engines build test test-busy bench clean

all: deps build

deps:
	scripts/install-deps

test-tools: deps
	scripts/install-deps --test-tools

engines: deps
	$(PHASE) run engines -- sh -c 'cmake -S Engines -B build/engines -G Ninja -DCMAKE_BUILD_TYPE=Release $(CACHE_LAUNCHER) \
	  && cmake --build build/engines -j $(JOBS)'

build: engines
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAUREN_TESTS=OFF $(COMPILERS) $(CACHE_LAUNCHER)
	cmake --build build/release -j $(JOBS)

# The real-weight suites (label models) run in the sanitized debug build too.
# An optimized build of them (-O2 with assertions and the standard library's
# checks) was weighed: on two pinned cores of a shared, busy machine (noisy
# figures), NaturalSpeech, Segmentation, LiveWhisper and WhisperRealModel took
# 779 s of wall and 649 s of CPU here and 168 s and 223 s there, while that
# build (ModelsTests, the tool it runs and the modules they link) took 1,128 s
# of CPU with the compiler cache off, against the 426 s of CPU those four
# save; the whole label was not measured there, so the build stays as it is.
# What the suites cost (build/debug/suite-times.txt, from a clean clone on two
# pinned cores): 3,571 CPU-s over 1,640 entries, two thirds of it (2,413) the
# label models, 712 MeetingSummaryQualityRealModel alone, then
# WhisperMeetingRealModel 209, LiveWhisperPacingRealModel 180,
# FinalTranscriptTurns 177 and LiveWhisperBesideBusyLoops 167 (its own busy
# loops' included); by prefix, models 1,853, e2e 441, cli 349, app 304,
# meeting 240. A profile of the real-weight suites finds 95% of
# their CPU in the engines' own kernels (build/engines, -O3), so no flag of
# this build changes them: only less work there would. Weighed and left out:
# ASan and UBSan at -O1 for the whole build (six unity batches, four of the
# modules and two of the tests, took 890 s of CPU to compile against 246 at
# -O0, the test batches five times as long), against a debug run whose
# suites of our own code used about 2,200 s of CPU in all; UBSan left off the
# test code (a test batch: 46 s against 58); the vptr check left off (no
# change); mold 1.10 for lld (linking AurenAppTests took 4.9 s of CPU against
# 3.8, murmel 3.1 against 2.2).
# The models are fetched before the tests, so that the log gives the bytes and
# seconds it took (on a filled cache it checks every file's SHA-256: 7.5 s of
# CPU, 13.3 s while a converted file's use also hashed the hub files it was
# made from, which it no longer reads; each test's use of SmolLM2-1.7B so
# hashes 1.8 GB instead of 5.2); 77 is a hub that cannot be reached (the models tests then
# report themselves skipped), which fails under CI=true instead. The
# ThreadSanitizer build runs meanwhile at the lowest priority, from the start
# of the debug build: it takes whatever the debug build, the fetch and the
# waiting suites leave idle (started after the debug build, it was still
# linking its suites 40 s after the debug tests ended, on two cores). Its
# threaded tests run as soon as it is done, beside the debug tests (but for
# make test-busy), their output printed once both are done: after the debug
# tests, on two cores, they took 112 s of wall and 146 s of CPU, while the
# debug tests leave about a third of the cores idle as the app's suites wait
# for the display.
test: deps test-tools engines
	cmake -S . -B build/debug -G Ninja -DCMAKE_BUILD_TYPE=Debug -DAUREN_SANITIZE=ON $(COMPILERS) $(CACHE_LAUNCHER)
	cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DAUREN_TSAN=ON $(COMPILERS) $(CACHE_LAUNCHER)
	$(PHASE) clear "debug build" "model prefetch" "debug tests" "tsan build" "tsan tests"
	rm -f build/tsan/tests.log; \
	( nice -n 19 $(PHASE) run "tsan build" -- cmake --build build/tsan -j $(JOBS) --target tsan-tests > build/tsan/build.log 2>&1 \
	  || { tail -n 100 build/tsan/build.log; echo "The ThreadSanitizer build failed (build/tsan/build.log)."; exit 1; }; \
	  [ -n "$(BUSY_LOOPS)" ] || $(TSAN_TESTS) > build/tsan/tests.log 2>&1 ) & tsan=$$!; \
	$(PHASE) run "debug build" -- cmake --build build/debug -j $(JOBS) \
	  && { LSAN_OPTIONS=suppressions=$(CURDIR)/cmake/lsan-suppressions.txt $(PHASE) run "model prefetch" -- build/debug/auren-test-models prefetch || [ $$? -eq 77 ]; } \
	  && (cd build/debug && rm -f suite-times.txt && AUREN_SUITE_TIMES=$(CURDIR)/build/debug/suite-times.txt \
	      $(PHASE) run "debug tests" -- $(BUSY_LOOPS) ctest --output-on-failure -j $(TEST_SLOTS) $(FETCHED)); tested=$$?; \
	wait $$tsan; threaded=$$?; \
	if [ -n "$(BUSY_LOOPS)" ] && [ $$threaded -eq 0 ]; then $(TSAN_TESTS); threaded=$$?; \
	elif [ -f build/tsan/tests.log ]; then echo "The threaded tests under ThreadSanitizer (build/tsan/tests.log):"; cat build/tsan/tests.log; fi; \
	$(PHASE) report $(TEST_PHASES); [ $$tested -eq 0 ] && [ $$threaded -eq 0 ]

# The model fetch has run: the suites of real models need not wait for the
# fixture's entry that fetches them again, while the app's suites of one
# slot take each slot that frees (cmake/AurenTestSuites.cmake).
FETCHED = -E '^models:prefetch$$' -FS '^test-models$$'

# The threaded tests under ThreadSanitizer, in their build folder.
TSAN_TESTS = (cd build/tsan && rm -f suite-times.txt && AUREN_SUITE_TIMES=$(CURDIR)/build/tsan/suite-times.txt \
	  $(PHASE) run "tsan tests" -- $(BUSY_LOOPS) ctest --output-on-failure -j $(TEST_SLOTS))

# The builds and the model fetch run as in make test; only the suites run
# beside the loops (the ThreadSanitizer build, at the lowest priority, waits
# for them while they run), and the threaded tests after the debug tests, so
# that no core holds two loops.
test-busy:
	$(MAKE) test BUSY_LOOPS=$(CURDIR)/scripts/beside-busy-loops

# The tests are configured but not built (only the benchmarks' targets are):
# the benchmarks on real weights take the test models' pins and tools.
bench: test-tools engines
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DAUREN_TESTS=ON -DAUREN_BENCH=ON $(COMPILERS) $(CACHE_LAUNCHER)
	cmake --build build/bench -j $(JOBS) --target benchmarks
	for bench in build/bench/*Bench; do [ -x "$$bench" ] || continue; "$$bench" --benchmark_counters_tabular=true --benchmark_enable_random_interleaving=true --benchmark_repetitions=5 --benchmark_display_aggregates_only=true --benchmark_out="$$bench.json" --benchmark_out_format=json || exit 1; scripts/bench-ratios "$$bench.json"; done

clean:
	rm -rf build
