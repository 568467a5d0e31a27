# Velmora: `make test` builds and runs every test, `make run` builds and starts the viewer.
# Both install the Debian packages they need when they are missing.

# The viewer: wxWidgets on GTK 3, a CJK font for its Japanese menu, and a private X server for
# its tests and for `make run` on a machine without a desktop (xvfb-run).
VIEWER_PACKAGES := libwxgtk3.2-dev fonts-noto-cjk xvfb xauth
TEST_PACKAGES := cmake ninja-build g++ make pkg-config libgtest-dev locales-all nettle-dev libtiff-dev $(VIEWER_PACKAGES)
RUN_PACKAGES  := cmake ninja-build g++ make pkg-config nettle-dev libtiff-dev $(VIEWER_PACKAGES)
FUZZ_PACKAGES := cmake ninja-build clang libclang-rt-14-dev make pkg-config nettle-dev libtiff-dev
# valgrind: make bench-instructions counts instructions with callgrind (no hardware counters here).
BENCH_PACKAGES := cmake ninja-build g++ make pkg-config nettle-dev libtiff-dev libgtest-dev libbenchmark-dev valgrind \
  $(VIEWER_PACKAGES)

# Jobs of every step: the compiles, the link-time optimisation of the Release link, the tests.
JOBS ?= $(shell nproc)
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# Installs every package of the list that dpkg does not report as installed.
define ensure_packages
	@missing=""; \
	for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y --no-install-recommends $$missing; \
	fi
endef

.PHONY: test sweep run bench bench-instructions fuzz deps-test deps-run deps-bench deps-fuzz clean

deps-test:
	$(call ensure_packages,$(TEST_PACKAGES))

deps-run:
	$(call ensure_packages,$(RUN_PACKAGES))

deps-bench:
	$(call ensure_packages,$(BENCH_PACKAGES))

deps-fuzz:
	$(call ensure_packages,$(FUZZ_PACKAGES))

# After ctest's summary, the test files the run went without (tests/layout/skipped_files.cmake):
# their notes are in ctest's log only, as the tests that print them pass. The status is ctest's.
TEST_LOG := build/test/Testing/Temporary/LastTest.log
CTEST := ctest --test-dir build/test --output-on-failure -j $(JOBS)

test: deps-test
	cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON -DVELMORA_VIEWER=ON
	cmake --build build/test -j $(JOBS)
	@rm -f $(TEST_LOG)
	@echo "$(CTEST)"
	@status=0; $(CTEST) || status=$$?; \
	cmake -DLOG=$(TEST_LOG) -P tests/layout/skipped_files.cmake; exit $$status

# The whole robustness sweep of import and listing, by hand (make test runs a sample of it):
# every test file up to 100 KB cut at every length and changed at a few thousand bytes, in
# $(JOBS) shards side by side (niced, balanced by file size); each shard's log is
# build/sweep/sweep-<shard>.log. Its own build is optimised, with the test build's sanitizers
# and assertions: a run costs mostly allocations, and the sweep is millions of runs.
sweep: deps-test
	cmake -S . -B build/sweep -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1" \
	  -DVELMORA_SANITIZE=ON
	cmake --build build/sweep -j $(JOBS) --target ImportRobustnessTest
	@pids=""; for shard in $$(seq 0 $$(($(JOBS) - 1))); do \
	  VELMORA_FULL_ROBUSTNESS_SWEEP=1 VELMORA_SWEEP_SHARD=$$shard/$(JOBS) UBSAN_OPTIONS=print_stacktrace=1:abort_on_error=1 \
	    nice -n 19 build/sweep/tests/ImportRobustnessTest > build/sweep/sweep-$$shard.log 2>&1 & pids="$$pids $$!"; \
	done; \
	status=0; for pid in $$pids; do wait $$pid || status=1; done; \
	tail -n 2 build/sweep/sweep-*.log; exit $$status

# Without a session bus (no desktop, as under xvfb-run) the toolkit's settings store cannot be
# reached and its file dialog warns of it ("dconf-WARNING"): the viewer keeps no settings, so it
# gets the toolkit's in-memory store instead. A desktop's bus and store are left as they are.
VIEWER_ENV := $(if $(DBUS_SESSION_BUS_ADDRESS)$(wildcard $(XDG_RUNTIME_DIR)/bus),,GSETTINGS_BACKEND=memory)

# The viewer is a window: without a display it says how to get one and stops before building.
run: deps-run
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "make run: the viewer needs a display, and none is set (DISPLAY and WAYLAND_DISPLAY are empty)." >&2; \
	  echo "Run it from a desktop session, or under a virtual X server: xvfb-run -a make run" >&2; \
	  exit 1; \
	fi
	cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF -DVELMORA_VIEWER=ON \
	  -DVELMORA_LTO_JOBS=$(JOBS)
	cmake --build build/run -j $(JOBS) --target velmora-viewer
	$(VIEWER_ENV) build/run/velmora-viewer

bench: deps-bench
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF -DVELMORA_BENCH=ON -DVELMORA_VIEWER=ON \
	  -DVELMORA_LTO_JOBS=$(JOBS)
	cmake --build build/bench -j $(JOBS)

# The instruction figures (bench/README.md, InstructionBench): the import roads under callgrind,
# each beside its baseline and target; a few minutes.
bench-instructions: deps-bench
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF -DVELMORA_BENCH=ON \
	  -DVELMORA_LTO_JOBS=$(JOBS)
	cmake --build build/bench -j $(JOBS) --target InstructionBench
	build/bench/bench/InstructionBench --jobs=3

# libFuzzer targets (not part of make test); with no corpus folder they seed themselves from
#   the test data and write new inputs into a private folder, e.g.
#   build/fuzz/fuzz_binary -max_total_time=600
fuzz: deps-fuzz
	cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DVELMORA_TESTS=OFF -DVELMORA_FUZZ=ON
	cmake --build build/fuzz -j $(JOBS)

clean:
	rm -rf build
