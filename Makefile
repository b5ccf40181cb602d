# `make test` installs what is missing, builds and runs every test; `make demo` runs the demo.
BUILD ?= build
FUZZ_BUILD ?= build-fuzz
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 10
CMAKE_FLAGS ?=

.PHONY: all deps configure build test demo fuzz fuzz-build bench clean format

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

configure: $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: deps build fuzz-build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 900
	@scripts/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS)

demo: deps build
	@$(BUILD)/src/tarv demo

$(FUZZ_BUILD)/build.ninja:
	CC=clang-16 CXX=clang++-16 cmake -S . -B $(FUZZ_BUILD) -G Ninja -DTARV_FUZZ=ON -DCMAKE_BUILD_TYPE=Fuzz

fuzz-build: $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

# Longer fuzzing sessions: make fuzz FUZZ_SECONDS=600
fuzz: deps fuzz-build
	@scripts/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The JavaScript suite compares the engine's bench driver with duk, mujs and node --jitless.
bench: deps build
	@echo "benchmark programs are in $(BUILD)/bench, their drivers in bench/*.py"
	@python3 bench/js/run.py --driver $(BUILD)/bench/js_bench_driver
	@python3 bench/js_startup.py --driver $(BUILD)/bench/js_bench_driver

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD)
