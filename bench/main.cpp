// velmo_bench: speed and memory of the viewer on the largest files it admits, each figure
// beside a baseline measured in the same run. ./bench.sh makes the inputs and runs it.

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/bench.h"
#include "client/reader_pool.h"

namespace {

void usage() {
    std::fprintf(
        stderr,
        "usage: velmo_bench --float MAX_FLOAT.nc --packed MAX_PACKED.nc --typical TYPICAL.nc\n"
        "                   --tiny ONE_BY_ONE.nc [--temp DIR] [--smoke] [--no-memory]\n"
        "                   [--split bysize|always|never] [--readers N]\n"
        "                   [--benchmark_... flags of Google Benchmark]\n");
}

bool readable(const std::string& path) {
    return !path.empty() && ::access(path.c_str(), R_OK) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--memory-probe") == 0) return run_memory_probe(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--memory-probe-reader") == 0)
        return run_reader_memory_probe(argv[2], false);
    if (argc == 3 && std::strcmp(argv[1], "--memory-probe-bare") == 0)
        return run_reader_memory_probe(argv[2], true);
    if (argc == 3 && std::strcmp(argv[1], "--memory-probe-idle") == 0) return run_idle_memory_probe(argv[2]);

    // glibc moves its mmap and trim thresholds as large blocks come and go, so whether the
    // 512 KiB open-file table that libnetcdf callocs at the first nc_open (and frees at the
    // last nc_close) costs fresh pages or a memset depends on what ran before: a factor of
    // three on loading. Fixed at the values glibc itself settles on, every benchmark meets
    // the same allocator. The memory probes run before this, as the viewer does.
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing |= std::strncmp(argv[i], "--benchmark_list_tests", 22) == 0;
    benchmark::Initialize(&argc, argv);
    BenchInputs& inputs = mutable_bench_inputs();
    bool memory = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        bool ok = true;
        if (arg == "--float")
            ok = value(inputs.max_float);
        else if (arg == "--packed")
            ok = value(inputs.max_packed);
        else if (arg == "--typical")
            ok = value(inputs.typical);
        else if (arg == "--tiny")
            ok = value(inputs.tiny);
        else if (arg == "--nc4")
            ok = value(inputs.max_nc4);
        else if (arg == "--nc4z")
            ok = value(inputs.max_nc4z);
        else if (arg == "--temp")
            ok = value(inputs.temp_dir);
        else if (arg == "--split" && i + 1 < argc) {
            const std::string way = argv[++i];
            inputs.side_by_side = way == "always" ? SideBySide::Always : way == "never" ? SideBySide::Never : SideBySide::BySize;
        } else if (arg == "--readers" && i + 1 < argc)
            inputs.readers = std::atoi(argv[++i]);
        else if (arg == "--smoke")
            inputs.smoke = true;
        else if (arg == "--no-memory")
            memory = false;
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr, "velmo_bench: unknown or incomplete argument %s\n", arg.c_str());
            usage();
            return 2;
        }
    }
    for (const std::string* path :
         {&inputs.max_float, &inputs.max_packed, &inputs.typical, &inputs.tiny}) {
        if (!readable(*path)) {
            std::fprintf(stderr, "velmo_bench: input file missing or unreadable: '%s'\n",
                         path->c_str());
            usage();
            return 2;
        }
    }

    std::string made_temp;
    if (inputs.temp_dir.empty()) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "velmo-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("velmo_bench: mkdtemp");
            return 2;
        }
        inputs.temp_dir = made_temp = pattern;
    }

    register_read_benchmarks(inputs);
    register_reader_benchmarks(inputs);
    register_raw_chunk_benchmarks(inputs);
    register_text_benchmarks(inputs);
    register_paint_benchmarks(inputs);
    register_export_benchmarks(inputs);
    register_figure_kind_benchmarks(inputs);
    register_figure_window_benchmarks(inputs);

    // Each row that loads through readers keeps the program's readers at the viewer's
    // counts itself; none is left for the memory probes.
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bench_readers().keep_ready(0);
    if (listing) return 0;
    const Results results = reporter.finish();
    MemoryFigures figures;
    if (memory) {
        figures = measure_memory(inputs);
        if (figures.ok) figures.ok = measure_reader_memory(inputs, figures);
    } else {
        figures.error = "not measured (--no-memory)";
    }
    std::printf("\n");
    print_table(results, figures, inputs.smoke);
    benchmark::Shutdown();

    if (!made_temp.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(made_temp, ignored);
    }
    bool failed = !figures.ok && memory;
    for (const auto& [name, m] : results) failed |= !m.error.empty();
    return failed ? 1 : 0;
}
