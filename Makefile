# Front door: `make run` plays the piece, `make test` runs every test.
# Both install what is missing first (Debian/Ubuntu), then configure and build.
BUILD ?= build
TYPE ?= Release
JOBS ?= $(shell nproc)

.PHONY: all deps build run test clean format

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

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD)
