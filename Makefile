# The two commands of the README: `make run` and `make test`; `make check` is
# the quicker inner loop (no sanitizer build, no fuzzing, no window suite).
.PHONY: run test check format-check setup build clean

run: build
	./build/orvik

test: build
	scripts/test.sh

check: build
	scripts/check.sh

format-check:
	scripts/check-format.sh

setup:
	scripts/setup.sh

build: setup
	scripts/build.sh

clean:
	rm -rf build
