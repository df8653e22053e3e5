# Front door: `make run` plays the piece, `make check` runs every check
# (`make test` alone is the quick part).
# Each target installs only the packages it needs (tools/install-deps.sh: the
# default set builds and plays; --test, --windows, --arm, --web), then
# configures and builds. Every build configures again, so a later TYPE=... or
# other option is honoured.
# `make test-sanitize` runs every test again under AddressSanitizer and
# UndefinedBehaviorSanitizer; `make fuzz` runs each fuzz target for
# FUZZ_SECONDS; `make test-windows` builds the Windows program and tests it
# under wine; `make test-arm` builds for 64-bit ARM and tests it under qemu.
# Each build has its own directory.
BUILD ?= build
TYPE ?= Release
JOBS ?= $(shell nproc)
SAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60

WIN_BUILD ?= build-win
ARM_BUILD ?= build-arm
WEB_BUILD ?= build-web
WEB_PORT ?= 8000
# BUILT=1: the builds a target needs are made already, so it does only its
# own work (a test target runs, a build target builds its own tree). Every
# build the tests, the package and the other builds need (they run the
# native build's zelvanor-score) is skipped. tools/check.sh builds each tree
# once, in a step of its own, and passes it to every later step: no two of
# its steps ever build in one tree at once.
BUILT ?=
NATIVE = $(if $(BUILT),,build)

.PHONY: all deps deps-test deps-web build configure run test check test-sanitize fuzz clean format \
  deps-windows build-windows test-windows package test-package package-windows web web-serve \
  test-web build-web-tests deps-arm build-arm test-arm speed test-under-load speed-web configure-windows configure-arm \
  build-sanitize build-fuzz memory speed-lv2

all: build

deps:
	@./tools/install-deps.sh
deps-test:
	@./tools/install-deps.sh --test

# The tests are built when GoogleTest is installed (ZELVANOR_TESTS=AUTO), so
# `make run` needs none of the test set; the test targets ask for them.
# Configures when the build is new or asked for another TYPE or TESTS than
# it has (CMake itself notices changed build files).
TESTS ?=
configure:
	@if ! grep -qx 'CMAKE_BUILD_TYPE:STRING=$(TYPE)' $(BUILD)/CMakeCache.txt 2>/dev/null || \
	  { [ -n "$(TESTS)" ] && ! grep -qx 'ZELVANOR_TESTS:STRING=$(TESTS)' $(BUILD)/CMakeCache.txt; }; then \
	  echo cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(TYPE) $(if $(TESTS),-DZELVANOR_TESTS=$(TESTS)); \
	  cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(TYPE) $(if $(TESTS),-DZELVANOR_TESTS=$(TESTS)); \
	fi

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: deps build
	$(BUILD)/zelvanor

# CTEST_ARGS picks tests, e.g. CTEST_ARGS='-L live' (tools/check.sh).
CTEST_ARGS ?=
test: TESTS = ON
test: deps deps-test $(NATIVE)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS)

# The tests that assert a wall-clock bound (ctest label `timing`), ten times
# in a row while stress-ng keeps both cores busy beside them. Not part of
# check: it shows that those tests fail only on faults, not on a busy machine.
UNDER_LOAD_ROUNDS ?= 10
test-under-load: TESTS = ON
test-under-load: deps deps-test build
	BUILD=$(BUILD) ROUNDS=$(UNDER_LOAD_ROUNDS) ./tools/under-load.sh

check:
	./tools/check.sh

# The speed target, measured: whole-process exports on every kernel against
# the reference renderer's (docs/speed.md). About a minute; not a test.
speed: deps build
	BUILD=$(BUILD) ./tools/speed.sh

# The LV2 plugin's CPU time a second of audio at 48 kHz, all six strings
# sounding, against 44.1 kHz (docs/speed.md); its host needs the test set.
speed-lv2: TESTS = ON
speed-lv2: deps deps-test build
	$(BUILD)/lv2-build/zelvanor-bench-lv2

# Memory of the longest valid score, exported and played (a measurement, not
# a test; a few minutes).
memory: deps build
	./tools/memory.sh $(BUILD)/zelvanor

# The .deb (build/zelvanor_<version>_amd64.deb), and its test: contents,
# lintian, and as root installing, running and removing it.
package: TESTS = ON
package: deps deps-test $(NATIVE)
	cd $(BUILD) && cpack -G DEB

test-package: package
	./tests/package_test.sh $(BUILD)

build-sanitize: deps deps-test
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELVANOR_SANITIZE=ON -DZELVANOR_TESTS=ON
	cmake --build $(SAN_BUILD) -j $(JOBS)

test-sanitize: $(if $(BUILT),,build-sanitize)
	cd $(SAN_BUILD) && UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS)

build-fuzz: deps deps-test
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DZELVANOR_FUZZ=ON -DZELVANOR_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers

fuzz: $(if $(BUILT),,build-fuzz)
	./tools/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The Windows program, cross-compiled with mingw-w64 and tested under wine.
# The Linux build comes first: the tests compare the exports of both, and its
# zelvanor-score compiles the piece (saving the cross build its own).
deps-windows:
	@./tools/install-deps.sh --windows

configure-windows: $(NATIVE)
	cmake -S . -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
	  -DCMAKE_BUILD_TYPE=$(TYPE) -DZELVANOR_HOST_SCORE_TOOL=$(abspath $(BUILD))/zelvanor-score \
	  -DZELVANOR_LINUX_EXE=$(abspath $(BUILD))/zelvanor

build-windows: deps deps-windows configure-windows
	cmake --build $(WIN_BUILD) -j $(JOBS)

# The zip for Windows (build-win/zelvanor-<version>-windows.zip).
package-windows: build-windows
	cd $(WIN_BUILD) && cpack -G ZIP

test-windows: $(if $(BUILT),,build-windows)
	./tools/wine-session.sh $(WIN_BUILD)/wine ctest --test-dir $(WIN_BUILD) --output-on-failure

# The web page (web/): the core alone compiled by Debian's emscripten, with
# the piece compiled by the Linux build's zelvanor-score. emcc needs node's
# Debian modules. Tested in Debian's chromium, driven by puppeteer-core.
EMENV = NODE_PATH=/usr/share/nodejs
deps-web:
	@./tools/install-deps.sh --web

web: deps deps-web $(NATIVE)
	$(EMENV) emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DZELVANOR_PLATFORM=OFF \
	  -DZELVANOR_TESTS=OFF -DZELVANOR_HOST_SCORE_TOOL=$(abspath $(BUILD))/zelvanor-score
	$(EMENV) cmake --build $(WEB_BUILD) -j $(JOBS) --target web

web-serve: web
	@echo "The page: http://127.0.0.1:$(WEB_PORT)/ (Ctrl-C stops the server)"
	python3 -m http.server --bind 127.0.0.1 --directory $(WEB_BUILD)/web/site $(WEB_PORT)

# The wasm test runs under node directly: the test emulator that emcmake
# configures passes a flag that node 20 rejects.
build-web-tests: web
	$(EMENV) cmake --build $(WEB_BUILD) -j $(JOBS) --target zelvanor_web_render_diff_test
	cd web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund

test-web: $(if $(BUILT),,build-web-tests)
	node $(WEB_BUILD)/web/zelvanor_web_render_diff_test.js
	PUPPETEER_SKIP_DOWNLOAD=1 node web/page_test.mjs $(WEB_BUILD)/web/site $(BUILD)

# The page's timings in headless chromium (web/speed.mjs): page ready and
# click to sound, for the piece and a dropped score. Not a test.
speed-web: web
	cd web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund
	PUPPETEER_SKIP_DOWNLOAD=1 node web/speed.mjs $(WEB_BUILD)/web/site

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD) $(WIN_BUILD) $(WEB_BUILD) $(ARM_BUILD) build-check web/node_modules

# 64-bit ARM, cross-compiled without the window and the sound and run under
# qemu-user: the unit tests, and exports byte-identical to this machine's.
deps-arm:
	@./tools/install-deps.sh --arm

configure-arm: $(NATIVE)
	cmake -S . -B $(ARM_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux.cmake \
	  -DCMAKE_BUILD_TYPE=$(TYPE) -DZELVANOR_PLATFORM=OFF \
	  -DZELVANOR_HOST_SCORE_TOOL=$(abspath $(BUILD))/zelvanor-score \
	  -DZELVANOR_HOST_EXE=$(abspath $(BUILD))/zelvanor

build-arm: deps deps-arm configure-arm
	cmake --build $(ARM_BUILD) -j $(JOBS)

# The render kernel's differential test first: it finds a difference in any
# sample, where comparing exports can miss one. The piece is rendered once
# under qemu, by cross_exports, whose bytes must equal the pinned sum: the
# unit test of how those same bytes die away (EmbeddedScore.DiesAway...)
# would only render them a second time, so it runs in the native builds.
test-arm: $(if $(BUILT),,build-arm)
	ctest --test-dir $(ARM_BUILD) --output-on-failure -R '^RenderDifferential\.'
	ctest --test-dir $(ARM_BUILD) --output-on-failure -j $(JOBS) \
	  -E '^(RenderDifferential\.|EmbeddedScore\.DiesAwayBeforeItsLastSample$$)'
