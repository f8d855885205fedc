# pcsms: make (build), make test, make run, make demo.
# Every target first installs the Debian packages that are missing (with sudo when
# not root); when all are there it costs one dpkg-query and calls neither sudo nor apt.
# make install puts the programs into PREFIX (default ~/pcsms), a folder the user owns
# because the settings file lives beside the program, and adds a desktop launcher.
# DESTDIR is a staging root put in front of every path (make install DESTDIR=$PWD/stage
# puts everything under stage/PREFIX and touches nothing else); it is empty by default.

BUILD ?= build
JOBS ?= $(shell nproc)
# make test runs twice as many tests at once as there are cores: most of them wait on
# real time (a board's answers, gammu's pauses) rather than on the CPU.
TEST_JOBS ?= $(shell echo $$(( 2 * $$(nproc) )))
# Compiler warnings stop this build (and so make test and CI); WERROR=OFF lets a newer
# compiler's new warnings through. A plain cmake build only warns.
WERROR ?= ON
PACKAGES := cmake make g++ pkg-config qt6-base-dev qt6-serialport-dev libgtest-dev \
            fonts-dejavu-core
# Only for make test and make sanitize: the real AT clients the simulator is checked
# with (gammu, smstools' smsd, socat), clang for the short fuzzing run, and an X server
# with clicks and a clipboard for the test of the built program in a real window.
TEST_PACKAGES := gammu smstools socat clang libclang-rt-14-dev xvfb xdotool python3-tk
PREFIX ?= $(HOME)/pcsms
# Only for make screenshots (tools/screenshots.sh): an X server, clicks, captures.
SCREENSHOT_PACKAGES := xvfb xdotool imagemagick
# Only for make bench (bench/run.sh): the programs it compares with (picocom, CuteCom),
# an X server for real windows, xdotool to click CuteCom's Open button, xcb headers (with
# DAMAGE, to see when a window is first drawn and when a click is drawn), a session bus as
# on a desktop.
BENCH_PACKAGES := picocom cutecom xvfb xdotool libxcb1-dev libxcb-damage0-dev dbus-daemon
# Only for make fuzz (tests/fuzz/run.sh): clang with its libFuzzer and sanitizer runtimes.
FUZZ_PACKAGES := clang libclang-rt-14-dev
FUZZ_SECONDS ?= 300
FUZZ_BUILD ?= build-fuzz
# make bench builds the programs it measures in a Release build of their own.
BENCH_BUILD ?= build-release
# make sanitize: everything built with g++ under AddressSanitizer and UBSan, then tested,
# leaks included. The quarantine of freed memory is kept small: at its default 256 MiB it
# counts towards the memory that the fault tests bound.
# GCC 12 under ASan at -O2 warns falsely of maybe-uninitialized values inside <regex>:
# that warning is still shown, but it does not stop this build.
# Leaks in other libraries that we cannot fix (libdbus, under the desktop test's session
# bus) are suppressed by tests/lsan.supp; nothing of ours is listed there.
ASAN_BUILD ?= build-asan
SANITIZE_FLAGS := -fsanitize=address,undefined -fno-omit-frame-pointer \
                  -fno-sanitize-recover=undefined
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps build test run demo screenshots bench fuzz sanitize install install-only uninstall clean

all: build

deps:
	@installed=$$(dpkg-query -W -f='$${Package} $${Status}\n' $(PACKAGES) 2>/dev/null | \
	  awk '/ ok installed$$/ {print $$1}'); \
	missing=""; \
	for p in $(PACKAGES); do \
	  case " $$(echo $$installed) " in *" $$p "*) ;; *) missing="$$missing $$p" ;; esac; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get update -q && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $$missing && \
	  case " $$missing " in *" smstools "*) \
	    echo "smstools is only run by hand in the tests: its system service stays off"; \
	    $(SUDO) systemctl disable --now smstools >/dev/null 2>&1 || \
	      $(SUDO) service smstools stop >/dev/null 2>&1 || true ;; \
	  esac; \
	fi

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPCSMS_WERROR=$(WERROR)
	cmake --build $(BUILD) -j $(JOBS)

test: build
	@$(MAKE) --no-print-directory deps PACKAGES="$(TEST_PACKAGES)"
	cd $(BUILD) && ctest --output-on-failure -j $(TEST_JOBS)

run: build
	./$(BUILD)/pcsms

demo: build
	tools/demo.sh $(BUILD)

screenshots: build
	@$(MAKE) --no-print-directory deps PACKAGES="$(SCREENSHOT_PACKAGES)"
	tools/screenshots.sh $(BUILD)

fuzz: deps
	@$(MAKE) --no-print-directory deps PACKAGES="$(FUZZ_PACKAGES)"
	PCSMS_FUZZ_BUILD=$(abspath $(FUZZ_BUILD)) JOBS=$(JOBS) tests/fuzz/run.sh $(FUZZ_SECONDS)

sanitize: deps
	@$(MAKE) --no-print-directory deps PACKAGES="$(TEST_PACKAGES)"
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPCSMS_WERROR=$(WERROR) \
	  -DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS) -Wno-error=maybe-uninitialized" \
	  -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE_FLAGS)" -DCMAKE_SHARED_LINKER_FLAGS="$(SANITIZE_FLAGS)"
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=16 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

bench: deps
	@$(MAKE) --no-print-directory deps PACKAGES="$(BENCH_PACKAGES)"
	BENCH_BUILD=$(abspath $(BENCH_BUILD)) bench/run.sh

install: build install-only

install-only:
	DESTDIR="$(DESTDIR)" tools/install.sh $(BUILD) "$(PREFIX)"

uninstall:
	DESTDIR="$(DESTDIR)" tools/uninstall.sh "$(PREFIX)"

# Every build folder the targets above make; build-fuzz is also where make test's short
# fuzzing run builds.
clean:
	rm -rf $(sort $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) build-fuzz $(BENCH_BUILD))
