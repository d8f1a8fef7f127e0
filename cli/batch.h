#pragma once
// velmo-csv over many files: each into a file of its own in a folder, taken by worker
// processes in parallel, or all into one output in the order given.

#include <string>
#include <vector>

#include "cli/csv_export.h"

struct BatchJob {
    std::vector<std::string> files;
    ExportRequest request;  // file_column is set per file when with_file
    bool with_file = false;
    std::string out_dir;    // one output per file; empty for the single output below
    std::string output = "-";
    int jobs = 1;
};

// The output name of one input in the folder: "<stem>.csv", "<stem>-levels.csv".
std::string output_name(const std::string& input, bool levels);

// Failed files are named with their reason as they fail, the rest go on; a summary ends
// the run. 0 when every file was written, EXIT_SOME_FAILED when some were not,
// EXIT_WRITE_FAILED when the folder or the single output cannot be written at all.
int run_batch(const BatchJob& job);

// The worker count when none is given: the processors this process may run on.
int default_jobs();
