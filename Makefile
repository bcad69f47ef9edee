# The two commands of a newcomer: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test bench sanitize fuzz clean package check-fresh-install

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

# The Debian packages valto-station and valto-tools, in $(BUILD)/.
package: build
	@cd $(BUILD) && cpack -G DEB

# The packages installed with apt on a fresh minimal Debian 12 (debootstrap; root and the network).
check-fresh-install: build
	@./scripts/check-fresh-install.sh $(BUILD)

bench: build
	@./scripts/run-bench.sh $(BUILD)

# Not part of `make test`: the sanitized build is several times slower.
sanitize: deps
	@./scripts/sanitize.sh $(BUILD)-sanitize $(JOBS)

# FUZZ_SECONDS per target (the script's one name for it); clang is installed by the script
# when missing.
FUZZ_SECONDS ?= 60
fuzz:
	@FUZZ_SECONDS=$(FUZZ_SECONDS) ./scripts/run-fuzz.sh

clean:
	rm -rf $(BUILD) $(BUILD)-sanitize
