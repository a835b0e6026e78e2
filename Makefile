# make        builds everything (release)
# make test   installs what is missing, builds a sanitized debug build and runs every test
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

clean:
	rm -rf build
