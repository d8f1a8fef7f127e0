#include "tests/reader_stand_ins.h"

#include <unistd.h>

#include <cstdlib>

#include "client/reader_spawn.h"
#include "reader/protocol.h"
#include "tests/stand_in/exploit_preload.h"
#include "tests/stand_in/lying_reader.h"
#include "tests/stand_in/reader_env_preload.h"

// What the exploit, in C, takes of the protocol.
static_assert(EXPLOIT_READER_MAGIC == READER_MAGIC);
static_assert(EXPLOIT_LAST_EXPORT_PASS == static_cast<uint32_t>(ReaderPass::Quality));
static_assert(offsetof(ReaderReport, pass) == sizeof(uint32_t));

ScopedEnv::ScopedEnv(const EnvEntries& entries) {
    for (const auto& [name, value] : entries) {
        const char* before = std::getenv(name.c_str());
        before_.emplace_back(name, before != nullptr ? std::optional<std::string>(before) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
}

ScopedEnv::~ScopedEnv() {
    // Backwards, so that a name given twice ends as it was before the first.
    for (auto entry = before_.rbegin(); entry != before_.rend(); ++entry) {
        if (entry->second)
            ::setenv(entry->first.c_str(), entry->second->c_str(), 1);
        else
            ::unsetenv(entry->first.c_str());
    }
}

namespace {

// A reader gets nothing of this process's environment: the entries go in the settings.
EnvEntries given_to(ReaderSettings& settings, const EnvEntries& entries) {
    settings.environment.clear();
    for (const auto& [name, value] : entries) settings.environment.push_back(name + "=" + value);
    return entries;
}

}  // namespace

EnvEntries lying_reader(ReaderSettings& settings, const std::string& mode, const EnvEntries& more) {
    settings.program = LYING_READER;
    EnvEntries entries = {{LIAR_MODE_ENV, mode}};
    entries.insert(entries.end(), more.begin(), more.end());
    return given_to(settings, entries);
}

EnvEntries exploited_reader(ReaderSettings& settings, const std::string& mode, const std::string& other_file,
                            int inherited_fd, const EnvEntries& more) {
    // Named, so that the request goes to a reader started for it with the environment
    // of the moment.
    settings.program = reader_program_path();
    EnvEntries entries = {
        {"LD_PRELOAD", EXPLOIT_PRELOAD},
        {EXPLOIT_MODE_ENV, mode},
        {EXPLOIT_FILE_ENV, other_file},
        {EXPLOIT_FD_ENV, std::to_string(inherited_fd)},
        {EXPLOIT_PID_ENV, std::to_string(::getpid())},
    };
    entries.insert(entries.end(), more.begin(), more.end());
#if defined(__SANITIZE_ADDRESS__)
    // The preloaded library comes before the sanitizer runtime in the reader.
    const char* options = std::getenv("ASAN_OPTIONS");
    entries.emplace_back("ASAN_OPTIONS", std::string(options != nullptr ? options : "") + ":verify_asan_link_order=0");
#endif
    return given_to(settings, entries);
}

EnvEntries exploited_program_readers(const std::string& mode, const std::string& other_file) {
    ReaderSettings unused;
    EnvEntries entries = exploited_reader(unused, mode, other_file);
    for (auto& [name, value] : entries)
        if (name == "LD_PRELOAD") name = READER_PRELOAD_ENV;
    entries.emplace_back("LD_PRELOAD", READER_ENV_PRELOAD);
    return entries;
}
