# The project's commands. `make demo` and `make test` work on a fresh Debian 12 machine.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# -noreset: an X server resets when its last client leaves, and a test that connects meanwhile
# fails to open the display.
XVFB := xvfb-run -a -s "-screen 0 1280x1024x24 -noreset"

.PHONY: deps build build-asan build-tsan build-tsan-tests test test-fast demo bench fuzz soak forest forest-eval

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build build -j $(JOBS)
	@scripts/register-virtualcam.sh build

build-asan: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUNE_SANITIZE=address $(CMAKE_FLAGS)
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
# those), then the normal build's tests, then the same tests under ASan + UBSan.
test: build build-asan build-tsan-tests
	for t in $(TSAN_TESTS); do TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/tests/tsan.supp" build-tsan/bin/$$t --gtest_brief=1 || exit 1; done
	$(XVFB) ctest --test-dir build --output-on-failure -j $(JOBS)
	$(XVFB) scripts/ctest-sanitized.sh build-asan -j $(JOBS)

test-fast: build
	$(XVFB) ctest --test-dir build --output-on-failure -j $(JOBS)

demo: build
	@scripts/demo.sh

bench: build
	build/bin/kestrune-bench

fuzz: deps
	@scripts/fuzz.sh $(FUZZ_SECONDS)

soak: build
	@scripts/soak.sh $(SOAK_SECONDS)

forest: build
	models/train.sh

forest-eval: build
	models/evaluate.sh
