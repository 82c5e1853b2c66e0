# The two everyday commands: `make run` builds and starts the game, `make test` builds and
# runs every test. Both install missing Debian packages first (as root), so they work on a
# fresh machine. The rest is plain CMake with the presets in CMakePresets.json.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
ARGS ?=

.PHONY: run test asan-test bench fuzz web serve regress-update clean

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

# Refresh the expected traces and snapshot hashes of the regression demos.
regress-update:
	cmake --preset debug >/dev/null
	cmake --build --preset debug -j$(JOBS)
	tests/regress/update.sh build/debug

clean:
	rm -rf build build-web
