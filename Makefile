# Two commands: `make run` builds and starts Parlvox, `make test` builds and runs every test.
# Each installs the Debian packages it needs when they are missing: `make run` only what
# building and running take, `make test` the test tools besides. Without root and without
# sudo, they name the missing packages and the command to ask for, and stop. `make install`
# puts the program into PREFIX for the user who runs it, `make uninstall` takes it away again.

BUILD_DIR ?= build
# make test also runs every test under AddressSanitizer and UndefinedBehaviorSanitizer, and each
# libFuzzer target for a short time; each has a build folder of its own.
SANITIZED_BUILD_DIR ?= build-asan
FUZZ_BUILD_DIR ?= build-fuzz
PREFIX ?= $(HOME)/.local
# What building and running the program take; with the Wayland platform plugin, so that a
# Wayland desktop runs the program natively, and what the activation requests are built from.
RUN_PACKAGES := cmake ninja-build g++ pkgconf qt6-base-dev qt6-svg-dev libsdl2-mixer-dev libxcb1-dev \
  qt6-base-private-dev libwayland-dev wayland-protocols qt6-wayland fonts-liberation2
# What the tests, the sanitized and fuzzing builds, the benchmarks and the style checks add:
# an X server, xdotool and xprop for the windows, a window manager for the idle benchmark, the desktop files' validators, clang and its
# runtime for the fuzzers, Google Benchmark, clang-format and clang-tidy, and a session bus
# with the accessibility bus and pyatspi for the screen reader's test, the screen reader Orca
# itself with its speech server for the test that hears it (under openbox), two Wayland
# compositors that run headless (weston draws no title bars; sway offers xdg-activation),
# ip and nftables for the two hosts in network namespaces, the bus launcher that a
# program without a session bus must not start, a tray host (trayer) for the tray icon and
# GLib's launcher (gio), which starts the autostart entry as a desktop does.
TEST_PACKAGES := xvfb xdotool x11-utils openbox desktop-file-utils appstream clang libclang-rt-14-dev \
  libbenchmark-dev clang-format clang-tidy dbus-daemon at-spi2-core python3-pyatspi weston sway \
  iproute2 nftables dbus-x11 orca speech-dispatcher trayer libglib2.0-bin
# What the build itself runs; without apt, these are what must be there to go on.
RUN_TOOLS := cmake ninja g++
TEST_TOOLS := $(RUN_TOOLS) clang++

# The program keeps its settings, favourites and logs beside its executable, so it gets a
# folder of its own that its user can write to (CMake's install rules in app/ and desktop/ say
# what goes where); the program's folder and the licence's are removed only when empty.
PROGRAM_DIR = $(DESTDIR)$(PREFIX)/lib/parlvox
DOC_DIR = $(DESTDIR)$(PREFIX)/share/doc/parlvox
# The tests and CI make each compiler warning an error (the build folder's cache keeps it);
# a user's `make run` with another compiler still builds.
WERROR ?=
test sanitized-test fuzz-test: WERROR = ON
CMAKE_OPTIONS = $(if $(WERROR),-DPARLVOX_WERROR=$(WERROR))

.PHONY: deps test-deps configure build program run test sanitized-test fuzz-test bench install \
  uninstall clean format format-check tidy

# Installs the missing ones of the packages $(1); without apt, checks for the tools $(2).
# A package counts only when dpkg has it installed: one removed but not purged is still known.
# Root installs them itself, anyone else through sudo; without sudo, the packages and the
# command to ask an administrator for are named, and make stops.
define INSTALL_PACKAGES
	@if ! command -v apt-get >/dev/null 2>&1; then \
	  echo "No apt-get here. Install your system's packages for: $(1)"; \
	  for t in $(2); do \
	    command -v $$t >/dev/null 2>&1 || { echo "Missing: $$t"; exit 1; }; \
	  done; \
	  exit 0; \
	fi; \
	missing=""; \
	for p in $(1); do \
	  [ "$$(dpkg-query -W -f='$${Status}' $$p 2>/dev/null)" = "install ok installed" ] || \
	    missing="$$missing $$p"; \
	done; \
	[ -n "$$missing" ] || exit 0; \
	if [ "$$(id -u)" -eq 0 ]; then \
	  sudo=""; \
	elif command -v sudo >/dev/null 2>&1; then \
	  sudo="sudo"; \
	else \
	  echo "These packages are missing:$$missing"; \
	  echo "Installing them takes root, and there is no sudo here. Ask your administrator to run:"; \
	  echo "  apt-get install -y$$missing"; \
	  exit 1; \
	fi; \
	echo "Installing:$$missing"; \
	$$sudo apt-get update && DEBIAN_FRONTEND=noninteractive $$sudo apt-get install -y $$missing
endef

deps:
	$(call INSTALL_PACKAGES,$(RUN_PACKAGES),$(RUN_TOOLS))

test-deps:
	$(call INSTALL_PACKAGES,$(RUN_PACKAGES) $(TEST_PACKAGES),$(TEST_TOOLS))

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON $(CMAKE_OPTIONS)

build: configure
	cmake --build $(BUILD_DIR)

run: configure
	cmake --build $(BUILD_DIR) --target parlvox
	$(BUILD_DIR)/app/parlvox

# The plain tests first, so that a plain failure shows first.
test: test-deps build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $$(nproc)
	$(MAKE) --no-print-directory sanitized-test fuzz-test

# The suppressions and the options the sanitized runs take are in CMakeLists.txt and sanitizers/.
sanitized-test: test-deps
	cmake -S . -B $(SANITIZED_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DPARLVOX_SANITIZERS=ON -DPARLVOX_BENCH=OFF $(CMAKE_OPTIONS)
	cmake --build $(SANITIZED_BUILD_DIR)
	cd $(SANITIZED_BUILD_DIR) && ctest --output-on-failure -j $$(nproc)

# libFuzzer comes with clang only; the fuzzers' build is clang's, every other build g++'s.
fuzz-test: test-deps
	cmake -S . -B $(FUZZ_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++ -DPARLVOX_FUZZ=ON -DPARLVOX_TESTS=OFF -DPARLVOX_BENCH=OFF \
	  $(CMAKE_OPTIONS)
	cmake --build $(FUZZ_BUILD_DIR)
	cd $(FUZZ_BUILD_DIR) && ctest --output-on-failure -j $$(nproc)

# The executable alone; a build folder that exists already is not configured again.
program:
	@[ -f $(BUILD_DIR)/build.ninja ] || $(MAKE) --no-print-directory configure
	cmake --build $(BUILD_DIR) --target parlvox

install: program
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

# Exactly what install puts down for this PREFIX, and nothing the user keeps beside it: the
# rules are run into a scratch folder, whose manifest names the files below PREFIX. The last
# install's own manifest might have been for another PREFIX.
uninstall: program
	@stage=$$(mktemp -d) && trap 'rm -rf "$$stage"' EXIT && \
	  DESTDIR="$$stage" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)" >/dev/null && \
	  while IFS= read -r file || [ -n "$$file" ]; do \
	    echo "Removing: $(DESTDIR)$$file"; rm -f "$(DESTDIR)$$file"; \
	  done < $(BUILD_DIR)/install_manifest.txt
	rmdir --ignore-fail-on-non-empty $(PROGRAM_DIR) $(DOC_DIR) 2>/dev/null || true

bench: test-deps build
	$(BUILD_DIR)/bench/parlvox_bench
	$(BUILD_DIR)/bench/parlvox_bench_resize
	$(BUILD_DIR)/bench/parlvox_bench_reading
	$(BUILD_DIR)/bench/parlvox_bench_following
	$(BUILD_DIR)/bench/parlvox_bench_arrivals
	$(BUILD_DIR)/bench/parlvox_bench_wire $(BUILD_DIR)/bench/parlvox_bench_program \
	  $(BUILD_DIR)/bench/parlvox_bench_minimal_window $(BUILD_DIR)/bench/parlvox_bench_peer

clean:
	rm -rf $(BUILD_DIR) $(SANITIZED_BUILD_DIR) $(FUZZ_BUILD_DIR)

# One style for every C++ file we keep; format-check fails on any file that differs.
FORMATTED = $(shell git ls-files '*.cpp' '*.h' 2>/dev/null)
format: test-deps
	@clang-format -i $(FORMATTED)

format-check: test-deps
	@clang-format --dry-run -Werror $(FORMATTED)

# The program's own sources against .clang-tidy, with the plain build's compile commands.
TIDIED = $(shell git ls-files 'app/*.cpp' 'ui/*.cpp' 'messaging/*.cpp' 'settings/*.cpp' \
  'platform/*.cpp' 2>/dev/null)
tidy: test-deps build
	@echo $(TIDIED) | xargs -n 4 -P $$(nproc) sh -c \
	  'out=$$(clang-tidy -p $(BUILD_DIR) --quiet "$$@" 2>&1); rc=$$?; \
	   printf "%s\n" "$$out" | grep -v "warnings generated" || true; exit $$rc' tidy
