# Two commands: `make run` builds and starts Parlvox, `make test` builds and runs every test.
# Both install the Debian packages they need when they are missing.

BUILD_DIR ?= build
PACKAGES := cmake ninja-build g++ qt6-base-dev qt6-svg-dev libsdl2-mixer-dev libbenchmark-dev fonts-liberation2
SUDO := $(shell [ "$$(id -u)" -eq 0 ] || echo sudo)

.PHONY: deps configure build run test bench clean

deps:
	@missing=""; \
	for p in $(PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y $$missing; \
	fi

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD_DIR)

run: configure
	cmake --build $(BUILD_DIR) --target parlvox
	$(BUILD_DIR)/app/parlvox

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $$(nproc)

bench: build
	$(BUILD_DIR)/bench/parlvox_bench
	$(BUILD_DIR)/bench/parlvox_bench_wire $(BUILD_DIR)/app/parlvox $(BUILD_DIR)/bench/parlvox_bench_minimal_window

clean:
	rm -rf $(BUILD_DIR)
