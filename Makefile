# The two commands of the README. Both install what is missing, configure and
# build; `run` then starts the server on the sample configuration, `test`
# runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test bench clean

deps:
	bash tools/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	bash tools/run-server.sh $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600 --repeat until-pass:2

bench: build
	bash bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD)
