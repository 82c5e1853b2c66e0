# The two everyday commands: `make run` builds and starts the game, `make test` builds and
# runs every test. Both install missing Debian packages first (as root), so they work on a
# fresh machine. The rest is plain CMake with the presets in CMakePresets.json.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
ARGS ?=

.PHONY: run test asan-test tsan-test format-check bench fuzz fuzz-smoke soak share-loops \
	web serve web-test regress-update clean win win-zip deb dist dist-test

# The game as a player has it: installed into build/release/stage and started from here, so
# that its scores live where an installed game keeps them ($XDG_DATA_HOME/kel, which make
# clean leaves alone; a table an earlier make run kept in the build moves there once). The
# build's messages go to build/release/build.log; a normal quit (status 1) is no error.
SCORES_HOME = $${XDG_DATA_HOME:-$$HOME/.local/share}/kel
run:
	@tools/deps.sh build
	@cmake --preset release >/dev/null
	@echo "Building KEL (its messages go to build/release/build.log)"
	@cmake --build --preset release -j$(JOBS) >build/release/build.log 2>&1 || \
		{ tail -n 40 build/release/build.log; exit 1; }
	@cmake --install build/release --prefix $(CURDIR)/build/release/stage >>build/release/build.log
	@if [ -f build/release/data/hiscores.kel ] && [ ! -e "$(SCORES_HOME)/hiscores.kel" ]; then \
		mkdir -p "$(SCORES_HOME)" && cp build/release/data/hiscores.kel "$(SCORES_HOME)/"; fi
	@echo "Starting KEL; scores are kept in $(SCORES_HOME)"
	@build/release/stage/bin/kel $(ARGS); status=$$?; test $$status -le 1 || exit $$status

# The window tests mostly wait on the game's clock (a fifth of a core each), so they run
# WINDOW_JOBS at a time, after the rest.
WINDOW_JOBS ?= $(shell echo $$(( $(JOBS) * 2 )))
test:
	@tools/deps.sh test
	cmake --preset debug >/dev/null
	cmake --build --preset debug -j$(JOBS)
	ctest --preset debug -j$(JOBS) -LE window
	ctest --preset debug -j$(WINDOW_JOBS) -L window

# Every test built with clang and run under AddressSanitizer and UndefinedBehaviorSanitizer,
# the window's too.
asan-test:
	@tools/deps.sh test
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j$(JOBS)
	tools/sanitizer-test.sh asan -j$(JOBS) -LE window
	tools/sanitizer-test.sh asan -j$(WINDOW_JOBS) -L window

# The desktop host, its sound thread and its parts, under ThreadSanitizer: the parts' tests,
# and the window tests that play sound while keys come in, stall, and close the game. (All
# window tests run under g++ and under ASan.) A name that matches no test fails the run.
TSAN_WINDOW_TESTS = PictureAndSoundAreThoseOfTheHeadlessRun|KeysTypedIntoTheWindowMoveTheBlock|ClosingOrSignallingEndsTheGameTheWayQDoes
tsan-test:
	@tools/deps.sh test
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan -j$(JOBS) --target kel kel_data kel_desktop_tests kel_window_tests
	tools/sanitizer-test.sh tsan -j$(JOBS) -L desktop --no-tests=error
	tools/sanitizer-test.sh tsan -L window -R "$(TSAN_WINDOW_TESTS)" --no-tests=error

# Every C++ source formatted as .clang-format says (clang-format 14, as on Debian 12).
format-check:
	@tools/deps.sh test
	tools/check-format.sh

# Every speed figure beside its goal (bench/run.py); BENCH_ARGS="--quick" plays shorter
# windowed runs. The browser page's figures need the web build: it is made first once
# bench/web/run, the page's own script, exists.
BENCH_ARGS ?=
bench:
	@tools/deps.sh bench
	cmake --preset release >/dev/null
	cmake --build --preset release -j$(JOBS)
	@if [ -x bench/web/run ]; then $(MAKE) --no-print-directory web; fi
	python3 bench/run.py build/release $(BENCH_ARGS)

# Every fuzz target (two at a time), in the fuzz preset's build: each reader of outside data
# for FUZZ_RUNS executions, the drawing and whole-program targets for FUZZ_SECONDS each.
FUZZ_RUNS ?= 10000000
FUZZ_SECONDS ?= 300
fuzz:
	@tools/deps.sh test
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j$(JOBS)
	tests/fuzz/run.sh build/fuzz $(FUZZ_SECONDS) 2 $(FUZZ_RUNS)

# The short run that continuous integration makes.
fuzz-smoke:
	@tools/deps.sh test
	JOBS=$(JOBS) tests/fuzz/smoke.sh

# A day of the attract loop and a thousand random games, headless; SOAK_ARGS for more.
SOAK_ARGS ?=
soak:
	@tools/deps.sh test
	cmake -S . -B build-soak -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEL_DESKTOP=OFF -DKEL_TESTS=OFF >/dev/null
	cmake --build build-soak --target kel_soak kel_data -j$(JOBS)
	build-soak/bench/kel_soak --data-dir build-soak/data $(SOAK_ARGS)

# Two copies of the game in one folder, many times over: PAIRS pairs saving at one moment
# (on a disk as it is, then on a slow one), then KILLS pairs with one copy killed at random
# during its run. Each prints its figures and fails on a lost entry or a torn table.
PAIRS ?= 1000
KILLS ?= 300
SHARE_ARGS = --kel build/debug/src/platform/kel --data build/debug/data-dist \
	--demo tests/demos/name-entry.demo
share-loops:
	@tools/deps.sh test
	cmake --preset debug >/dev/null
	cmake --build --preset debug -j$(JOBS) --target kel_share_loops
	build/debug/tests/share/kel_share_loops pairs $(PAIRS) $(SHARE_ARGS)
	build/debug/tests/share/kel_share_loops pairs $$(( $(PAIRS) / 10 )) --slow-disk 20 $(SHARE_ARGS)
	build/debug/tests/share/kel_share_loops kills $(KILLS) --slow-disk 20 $(SHARE_ARGS)

# The browser build: build-web/ holds index.html, kel.js and kel.wasm. The data files come
# from the native release build's asset tool; Emscripten's tools find their Node modules
# through NODE_PATH. `make serve` shows the page on this machine only; `make web-test`
# plays it in Chromium against the headless host.
WEB_PORT ?= 8000
WEB_ENV = NODE_PATH=/usr/share/nodejs
# Small over fast: the page's download is most of its start-up.
WEB_CXXFLAGS = -fno-exceptions -flto -Oz
WEB_LDFLAGS = -flto -Oz

web:
	@tools/deps.sh web
	cmake --preset release >/dev/null
	cmake --build --preset release -j$(JOBS) --target kel kel_data kel_web_icons
	$(WEB_ENV) emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=MinSizeRel -DKEL_WERROR=ON \
		"-DCMAKE_CXX_FLAGS=$(WEB_CXXFLAGS)" "-DCMAKE_EXE_LINKER_FLAGS=$(WEB_LDFLAGS)" \
		-DKEL_WEB_DATA_DIR=$(CURDIR)/build/release/data-dist \
		-DKEL_WEB_ICON_DIR=$(CURDIR)/build/release/src/platform/desktop/web-icons >/dev/null
	$(WEB_ENV) cmake --build build-web -j$(JOBS)

serve: web
	@echo "The game is at http://127.0.0.1:$(WEB_PORT)/ (Ctrl-C stops the server)"
	cd build-web && python3 -m http.server $(WEB_PORT) --bind 127.0.0.1

# The page the browser tests play: build-web, or WEB_TEST_DIR (an unpacked bundle, say),
# whose files WEB_TEST_UPSTREAM serves when set (see tests/dist/web-bundle.sh).
WEB_TEST_DIR ?= $(CURDIR)/build-web
WEB_TEST_UPSTREAM ?=
# Each browser test mostly waits on the game in its page: JOBS + 1 files run at a time
# where Node.js takes the option (20.10 and later; older ones choose for themselves).
WEB_TEST_CONCURRENCY = $(shell node --help 2>/dev/null | grep -q -- --test-concurrency && \
	echo --test-concurrency=$$(( $(JOBS) + 1 )))
web-test: web
	cd tests/web && npm ci --no-audit --no-fund --loglevel=error
	mkdir -p build-web/test
	c++ -std=c++20 -O2 -Isrc tests/web/score_bot.cpp build/release/src/platform/libkel_headless.a \
		build/release/src/platform/libkel_hostlib.a build/release/src/libkel_game.a \
		build/release/src/libkel_machine.a -lpng -o build-web/test/score_bot
	cd tests/web && KEL_WEB_DIR=$(WEB_TEST_DIR) KEL_WEB_UPSTREAM=$(WEB_TEST_UPSTREAM) \
		KEL_NATIVE_DIR=$(CURDIR)/build/release \
		KEL_SCORE_BOT=$(CURDIR)/build-web/test/score_bot node --test --test-reporter=spec \
		$(WEB_TEST_CONCURRENCY)

# The Windows build (build/windows/src/platform/kel.exe), cross-compiled with mingw-w64.
# SDL2, libpng and zlib for Windows are built once from Debian's source packages into a
# cache (tools/win/build-deps.sh); the data files and the icon come from the native
# release build's tools.
win:
	@tools/deps.sh win
	cmake --preset release >/dev/null
	cmake --build --preset release -j$(JOBS) --target kelasset kel_make_icon kel_data
	prefix=$$(JOBS=$(JOBS) tools/win/build-deps.sh) && \
	cmake --preset windows -DKEL_WIN_PREFIX="$$prefix" \
		-DKEL_HOST_KELASSET=$(CURDIR)/build/release/tools/kelasset \
		-DKEL_HOST_MAKE_ICON=$(CURDIR)/build/release/src/platform/desktop/kel_make_icon >/dev/null
	cmake --build --preset windows -j$(JOBS)

# The Debian package alone, in dist/.
deb:
	@tools/deps.sh dist
	JOBS=$(JOBS) tools/dist/deb.sh

# The three release artifacts in dist/, each named with the version: the Debian package,
# the Windows zip and the web bundle. `make dist-test` proves each the way a player meets it.
dist: deb win-zip web
	tools/dist/web-zip.sh build-web

win-zip: win
	tools/dist/win-zip.sh build/windows "$$(tools/win/build-deps.sh)"

dist-test:
	@tools/deps.sh dist
	tests/dist/run.sh

# Refresh the expected traces and snapshot hashes of the regression demos.
regress-update:
	cmake --preset debug >/dev/null
	cmake --build --preset debug -j$(JOBS)
	tests/regress/update.sh build/debug

clean:
	rm -rf build build-web dist
