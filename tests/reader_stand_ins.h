#pragma once
// The stand-ins of tests/stand_in in place of the reader that a test's reads start: the
// lying reader (lying_reader.h), and the real reader with the exploit preloaded
// (exploit_preload.h). Both take their mode from their environment, which the settings
// given to the functions below carry (ReaderSettings::environment); ScopedEnv also sets
// the entries in this process for its scope:
//
//   const ScopedEnv stall(lying_reader(dataset.reader, "stall"));
//   read_dataset_levels(dataset);  // in the lying reader, which stalls

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/reader_settings.h"

using EnvEntries = std::vector<std::pair<std::string, std::string>>;

// Entries of this process's environment, put back as they were when it ends.
class ScopedEnv {
public:
    explicit ScopedEnv(const EnvEntries& entries);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> before_;
};

// `settings` start the lying reader from now on; the entries pick `mode`, and `more`
// (LIAR_SIZES_ENV) goes with them.
EnvEntries lying_reader(ReaderSettings& settings, const std::string& mode, const EnvEntries& more = {});
// `settings` start the real reader from now on, each anew (never one of the pool, started
// before the preload was there); the entries preload the exploit in `mode`, with the file
// and the inherited descriptor it attacks; `more` (EXPLOIT_VICTIM_ENV) goes with them.
EnvEntries exploited_reader(ReaderSettings& settings, const std::string& mode,
                            const std::string& other_file = "/nonexistent", int inherited_fd = -1,
                            const EnvEntries& more = {});
// The same entries for a program under test (velmo-csv) run in them: the exploit goes to
// the readers the program starts, not to the program itself.
EnvEntries exploited_program_readers(const std::string& mode, const std::string& other_file = "/nonexistent");
