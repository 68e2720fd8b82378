# Thin wrapper over CMake: `make run` runs the program on the sample data, `make test` runs every test.
BUILD ?= build
CMAKE_ARGS ?=
LISTS := data/data_actor_graph
RELATIONS := run/data/Relazioni.txt

.PHONY: build run sample report test bench clean

build:
	@tools/install-build-deps.sh
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS)
	cmake --build $(BUILD)

sample: build
	@if [ -f $(LISTS)/Attori.txt ] && [ -f $(LISTS)/FilmFiltrati.txt ] && [ -f $(RELATIONS) ]; then \
	  echo "Using the existing data in $(LISTS)/ and $(RELATIONS)"; \
	else \
	  $(BUILD)/tools/generate-sample --lists-dir $(LISTS) --relations $(RELATIONS); \
	fi

run: sample
	mkdir -p run/visualization
	cd run && ../$(BUILD)/actor-centrality

# The visual report of the last run: run/visualization/report.html.
report: build
	$(BUILD)/tools/actor-report --run-dir run

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $$(nproc)

# The benchmark, not part of `make test`: writes BENCHMARKS.md (BENCH_SIZES=small: a few minutes).
bench:
	bench/run.sh

clean:
	rm -rf $(BUILD)
