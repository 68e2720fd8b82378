# Thin wrapper over CMake: `make run` runs the program on the sample data, `make test` runs every test.
BUILD ?= build
CMAKE_ARGS ?=
LISTS := data/data_actor_graph
RELATIONS := run/data/Relazioni.txt
# The whole output of the last `make run` on a terminal (the terminal shows it in short).
RUN_LOG := run/last-run.txt

.PHONY: build run sample report test bench clean

build:
	@tools/install-build-deps.sh
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS)
	cmake --build $(BUILD)

# The sample is generated only when all three input files are missing, never over a user's data.
sample: build
	@tools/sample-if-missing.sh $(BUILD)/tools/generate-sample $(LISTS) $(RELATIONS)

# On a terminal, run-view shows the counts, the listing, a progress bar per ranking and the final
# table, and keeps the whole output in $(RUN_LOG); elsewhere the output goes to stdout unchanged.
run: sample
	mkdir -p run/visualization
	@if [ -t 1 ]; then \
	  echo "cd run && ../$(BUILD)/actor-centrality  (whole output in $(RUN_LOG))"; \
	  cd run && ../$(BUILD)/tools/run-view --log $(notdir $(RUN_LOG)) -- ../$(BUILD)/actor-centrality; \
	else \
	  echo "cd run && ../$(BUILD)/actor-centrality"; \
	  cd run && ../$(BUILD)/actor-centrality; \
	fi

# The visual report of the last run: run/visualization/report.html.
report: build
	$(BUILD)/tools/actor-report --run-dir run

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $$(nproc)

# The benchmark, not part of `make test`: writes BENCHMARKS.md (BENCH_SIZES=small: about 12 minutes).
bench:
	bench/run.sh

# The build folder and the benchmark's (bench/run.sh builds in build-bench*).
clean:
	rm -rf $(BUILD) build-bench build-bench-stats build-bench-perf
