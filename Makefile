# make run   - install what is missing, configure, build and start the program
# make test  - the same set-up, then every test through CTest, offscreen, beside
#              a throwaway PostgreSQL server (scripts/servidor_de_prueba.sh)
# make bench - the benchmarks (Google Benchmark), printed to the terminal;
#              bench_scale once more on the books kept on a throwaway
#              PostgreSQL server (scripts/servidor_de_prueba.sh)
# make snapshot - PNGs of every page into snapshots/
# make package - the Debian package build/tavik-cost-suite_<version>_amd64.deb
# make package-check - that package installed, started offscreen with a fresh
#                 HOME and removed again (needs root or sudo, like the set-up)

BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all setup configure build run test bench snapshot package package-check clean

all: build

setup:
	bash scripts/bootstrap.sh

configure: setup
	cmake -S . -B $(BUILD_DIR) -G Ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/tavik_cost_suite

test: build
	cd $(BUILD_DIR) && bash $(CURDIR)/scripts/servidor_de_prueba.sh env QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD_DIR)/bench/bench_*; do [ -x "$$b" ] && QT_QPA_PLATFORM=offscreen "$$b"; done
	TAVIK_BENCH_MOTOR=servidor QT_QPA_PLATFORM=offscreen bash scripts/servidor_de_prueba.sh ./$(BUILD_DIR)/bench/bench_scale

snapshot: build
	QT_QPA_PLATFORM=offscreen ./$(BUILD_DIR)/tavik_snapshot snapshots

package: build
	cd $(BUILD_DIR) && cpack -G DEB

package-check: package
	bash packaging/check-installed.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)
