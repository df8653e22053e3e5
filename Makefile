# Front door: `make run` plays the piece, `make test` runs every test.
# Both install what is missing first (Debian/Ubuntu), then configure and build.
BUILD ?= build
TYPE ?= Release
JOBS ?= $(shell nproc)

WIN_BUILD ?= build-win

.PHONY: all deps build run test clean format deps-windows build-windows test-windows

all: build

deps:
	@./tools/install-deps.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(TYPE)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: deps build
	$(BUILD)/zelvanor

test: deps build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The Windows program, cross-compiled with mingw-w64 and tested under wine.
# The Linux build comes first: its zelvanor-score compiles the piece, and the
# tests compare the exports of both.
deps-windows:
	@./tools/install-deps.sh --windows

$(WIN_BUILD)/CMakeCache.txt: | build
	cmake -S . -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
	  -DCMAKE_BUILD_TYPE=$(TYPE) -DZELVANOR_HOST_SCORE_TOOL=$(abspath $(BUILD))/zelvanor-score \
	  -DZELVANOR_LINUX_EXE=$(abspath $(BUILD))/zelvanor

build-windows: deps deps-windows build $(WIN_BUILD)/CMakeCache.txt
	cmake --build $(WIN_BUILD) -j $(JOBS)

test-windows: build-windows
	./tools/wine-session.sh $(WIN_BUILD)/wine ctest --test-dir $(WIN_BUILD) --output-on-failure

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(WIN_BUILD)
