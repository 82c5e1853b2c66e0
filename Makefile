# The two everyday commands: `make run` builds and starts the game, `make test` builds and
# runs every test. Both install missing Debian packages first (as root), so they work on a
# fresh machine. The rest is plain CMake with the presets in CMakePresets.json.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
ARGS ?=

.PHONY: run test asan-test bench fuzz fuzz-smoke soak web serve regress-update clean

run:
	@tools/deps.sh build
	cmake --preset release >/dev/null
	cmake --build --preset release -j$(JOBS)
	cd build/release/data && ../src/platform/kel $(ARGS)

test:
	@tools/deps.sh test
	cmake --preset debug >/dev/null
	cmake --build --preset debug -j$(JOBS)
	ctest --preset debug -j$(JOBS)

asan-test:
	@tools/deps.sh test
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j$(JOBS)
	ctest --preset asan -j$(JOBS)

bench:
	@tools/deps.sh test
	cmake --preset release >/dev/null
	cmake --build --preset release -j$(JOBS)
	build/release/bench/kel_bench

# Every fuzz target for FUZZ_SECONDS each (two at a time), in the fuzz preset's build.
FUZZ_SECONDS ?= 300
fuzz:
	@tools/deps.sh test
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j$(JOBS)
	tests/fuzz/run.sh build/fuzz $(FUZZ_SECONDS) 2

# The short run that continuous integration makes.
fuzz-smoke:
	@tools/deps.sh test
	tests/fuzz/smoke.sh

# A day of the attract loop and a thousand random games, headless; SOAK_ARGS for more.
SOAK_ARGS ?=
soak:
	@tools/deps.sh test
	cmake -S . -B build-soak -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEL_DESKTOP=OFF -DKEL_TESTS=OFF >/dev/null
	cmake --build build-soak --target kel_soak kel_data -j$(JOBS)
	build-soak/bench/kel_soak --data-dir build-soak/data $(SOAK_ARGS)

# Refresh the expected traces and snapshot hashes of the regression demos.
regress-update:
	cmake --preset debug >/dev/null
	cmake --build --preset debug -j$(JOBS)
	tests/regress/update.sh build/debug

clean:
	rm -rf build build-web
