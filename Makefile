# The two commands of the README. Both install what is missing, configure and
# build; `run` then starts the server on the sample configuration (`monitor`
# under the monitor, run from a browser), `test` runs every test.
# `test-sanitize` builds a second tree with AddressSanitizer and UBSan and
# runs the unit tests there; the end-to-end tests and the benchmarks are
# built and run in the normal build only. `deb` packs the built tree into a
# Debian package in $(BUILD)/deb/ (tools/make-deb.sh), without building it
# again, and checks it with lintian.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
JOBS ?= $(shell nproc)

.PHONY: deps configure build run monitor test test-sanitize bench deb clean

deps:
	bash tools/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	bash tools/run-server.sh $(BUILD)

monitor: build
	bash tools/run-monitor.sh $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

test-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DQUOVAN_SANITIZE=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && LSAN_OPTIONS=suppressions=$(CURDIR)/tools/sanitizer/lsan.supp:print_suppressions=0 \
	  ctest --output-on-failure -j $(JOBS) --timeout 600

bench: build
	bash bench/run.sh $(BUILD)

deb: build
	bash tools/make-deb.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
