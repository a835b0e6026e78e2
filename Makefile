# make        builds everything (release)
# make test   installs what is missing, builds a sanitized debug build and runs every test,
#             then runs the concurrency tests again under ThreadSanitizer (build/tsan)
JOBS ?= $(shell nproc)

.PHONY: all deps build test clean

all: deps build

deps:
	scripts/install-deps

build:
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAUREN_TESTS=OFF
	cmake --build build/release -j $(JOBS)

test: deps
	cmake -S . -B build/debug -G Ninja -DCMAKE_BUILD_TYPE=Debug -DAUREN_SANITIZE=ON
	cmake --build build/debug -j $(JOBS)
	cd build/debug && ctest --output-on-failure -j $(JOBS)
	cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DAUREN_TSAN=ON
	cmake --build build/tsan -j $(JOBS)
	cd build/tsan && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf build
