# The two commands of the README: `make run` and `make test`.
.PHONY: run test setup build clean

run: build
	./build/orvik

test: build
	scripts/test.sh

setup:
	scripts/setup.sh

build: setup
	scripts/build.sh

clean:
	rm -rf build
