# The two commands of a newcomer: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test bench fuzz clean

deps:
	@./scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@./scripts/run-demo.sh $(BUILD)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	@./scripts/run-bench.sh $(BUILD)

# Fuzz targets (clang, libFuzzer, sanitizers): SECONDS per target, default 60.
fuzz:
	@./scripts/run-fuzz.sh $(SECONDS)

clean:
	rm -rf $(BUILD)
