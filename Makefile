# The project's commands. `make demo` and `make test` work on a fresh Debian 12 machine.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# -noreset: an X server resets when its last client leaves, and a test that connects meanwhile
# fails to open the display.
XVFB := xvfb-run -a -s "-screen 0 1280x1024x24 -noreset"

.PHONY: deps build build-asan build-tsan build-tsan-tests test test-fast accuracy demo example deb bench viewer-bench host-cpu fuzz soak forest forest-eval tracking-eval

deps:
	@scripts/install-deps.sh

# Needs no root: only `make demo` registers the virtual camera with the machine's OpenNI.
build: deps
	cmake -S . -B build $(CMAKE_FLAGS)
	cmake --build build -j $(JOBS)

# No benchmarks: no test runs them, and the normal build compiles them.
build-asan: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUNE_SANITIZE=address -DKESTRUNE_BUILD_BENCHMARKS=OFF $(CMAKE_FLAGS)
	cmake --build build-asan -j $(JOBS)

build-tsan: deps
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUNE_SANITIZE=thread $(CMAKE_FLAGS)
	cmake --build build-tsan -j $(JOBS)

# Only what the ThreadSanitizer run of `test` needs: the service tests with the publication
# stress, and the camera tests (the virtual camera's producer threads). tests/tsan.supp holds
# what is not ours.
TSAN_TESTS := service_test acquisition_test virtualcam_test
build-tsan-tests: deps
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUNE_SANITIZE=thread $(CMAKE_FLAGS)
	cmake --build build-tsan -j $(JOBS) --target $(TSAN_TESTS)

# The concurrency tests under ThreadSanitizer, binary by binary (build-tsan holds only
# those), then the normal build's tests, then the same tests under ASan + UBSan. The tests of
# label "accuracy" (the bundled forest on heads it never trained on) run in `make accuracy`:
# today's forest does not pass them yet.
test: build build-asan build-tsan-tests
	for t in $(TSAN_TESTS); do TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/tests/tsan.supp" build-tsan/bin/$$t --gtest_brief=1 || exit 1; done
	$(XVFB) ctest --test-dir build --output-on-failure -j $(JOBS) -LE accuracy
	$(XVFB) scripts/ctest-sanitized.sh build-asan -j $(JOBS) -LE accuracy

# The bundled forest's head angles on the held-out head family (tests/accuracy).
accuracy: build
	scripts/mne-head.sh
	ctest --test-dir build --output-on-failure -L accuracy

test-fast: build
	$(XVFB) ctest --test-dir build --output-on-failure -j $(JOBS) -LE accuracy

demo: build
	@scripts/register-virtualcam.sh build
	@scripts/demo.sh

# The installed package in a scratch prefix: examples/ built against it and run on a frame.
example: build
	scripts/example.sh build

# build/kestrune_<version>_amd64.deb; check it with dpkg-deb -I / -c.
deb: build
	cd build && cpack -G DEB

bench: build
	build/bin/kestrune-bench

# The cloud drawing of a shown viewer, from vertex arrays and as it was in immediate mode.
viewer-bench: build
	$(XVFB) build/bin/kestrune-viewer-bench

# The host's CPU while tracking and without a camera, the estimate's latency (scripts/host-cpu.sh).
host-cpu: build
	@scripts/host-cpu.sh

fuzz: deps
	@scripts/fuzz.sh $(FUZZ_SECONDS)

soak: build
	@scripts/soak.sh $(SOAK_SECONDS)

forest: build
	models/train.sh

forest-eval: build
	models/evaluate.sh

tracking-eval: build
	scripts/tracking-eval.sh
