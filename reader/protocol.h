#pragma once
// The conversation between a caller (the viewer, velmo-csv) and its reader process
// (velmo-reader), written once for both ends: how the reader is started, the messages,
// their framing, the order of each operation's reports, and where the arrays lie in the
// shared memory both map. Every message is a fixed-size plain value, so a short or odd
// read is a broken reader.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "argo/juld_units.h"
#include "argo/quality_reader.h"
#include "argo/read_failure.h"
#include "variables/variables.h"

// The reader's stream socket to its caller, its only descriptor beside 0 to 2 (/dev/null).
// The memfd of the arrays it fills comes on it (SCM_RIGHTS), sized and sealed: beside
// the request of a level or quality read, beside the go-on of a load.
inline constexpr int READER_CHANNEL_FD = 3;

// The command line: velmo-reader PARENT_PID. A reader whose parent is not that process
// (the caller died before it started) ends at once.
std::vector<std::string> reader_arguments(const std::string& program, pid_t parent);
bool reader_arguments_valid(int argc, char** argv);

inline constexpr uint32_t READER_MAGIC = 0x564D5244;  // "VMRD"
inline constexpr size_t READER_PATH_SIZE = 4096;      // PATH_MAX with its terminator

// The reader's heap and private mappings (the caller's shared arrays do not count). The
// largest admitted netCDF-4 file needs some 200 MiB (its chunk cache and one chunk
// decompressed at a time); a deflate bomb needs far more.
inline constexpr uint32_t READER_MEMORY_LIMIT_MIB = 1024;
// The reader's stack: Linux's usual default, whatever the caller's limit.
inline constexpr uint32_t READER_STACK_LIMIT_MIB = 8;
// The time a reader gets: a base, and one second for every 2 MiB the file occupies on
// disk (its blocks, not its apparent size, which a sparse file inflates), up to a cap.
inline constexpr int READER_BASE_SECONDS = 10;
inline constexpr long long READER_BYTES_PER_SECOND = 2LL << 20;
inline constexpr int READER_MOST_SECONDS = 900;

enum class ReaderOperation : uint32_t {
    Load = 1,    // probe, describe, dimensions; then, when the caller goes on, the headers
    Levels = 2,  // the level read of the variables in `variables` (a VariableSet)
    Quality = 3, // the quality arrays whose QualitySlot bits are set in `variables`
    // velmo-csv's read: everything in one open of the file. The probe and the sizes;
    // then, when the caller goes on, the headers, and the levels and quality arrays that
    // the go-on asks for, laid out by export_layout.
    Export = 4,
    // The names of the file's per-level variables (list_level_variables), into
    // LEVEL_NAMES_SIZE bytes sent beside the request.
    LevelNames = 5,
};
inline constexpr size_t LEVEL_NAMES_SIZE = 4096;

struct ReaderRequest {
    uint32_t magic = READER_MAGIC;
    ReaderOperation operation = ReaderOperation::Load;
    uint32_t n_prof = 0;      // Levels: the sizes the arrays were made for
    uint32_t n_levels = 0;
    uint32_t variables = ALL_LEVEL_VARIABLES;  // Levels: which rows of LEVEL_VARIABLES to read
    uint32_t check_headers = 1;      // Levels: read the header variables again first
    // Levels: the profiles [first, last) to read of every variable asked for, into their
    // rows; both 0: every profile.
    uint32_t first_profile = 0;
    uint32_t last_profile = 0;
    char path[READER_PATH_SIZE] = {};
};

// The request's profile range lies within its n_prof (or names every profile).
bool request_range_valid(const ReaderRequest& request);

// Sent by the caller after the load's dimension pass, with the arrays' memfd: go on to
// the headers, or stop.
struct ReaderGoOn {
    uint32_t magic = READER_MAGIC;
    uint32_t go_on = 0;
    uint32_t n_prof = 0;  // the sizes the arrays were made for
    uint32_t n_levels = 0;
    // Export, chosen once the sizes are known: the level variables (a VariableSet) and
    // the QualitySlot bits to read.
    uint32_t variables = 0;
    uint32_t quality = 0;
    // Export: the named variables (NAMED_MOST at most, each is_named_variable_name) and
    // which of their partners to read.
    uint32_t named_count = 0;
    uint32_t named_partners = 0;
    char named[NAMED_MOST][NAMED_NAME_SIZE] = {};
};
// The go-on's named variables are sound: a count within NAMED_MOST, each name sound, known partners.
bool named_go_on_valid(const ReaderGoOn& go_on);

// Stopped may come in place of any report: the reader's sandbox stopped it, or it could
// not be set up; the report's failure says which.
enum class ReaderPass : uint32_t { Probe = 1, Describe, Dimensions, Headers, Levels, Quality, Stopped, Names };

struct ReaderReport {
    uint32_t magic = READER_MAGIC;
    ReaderPass pass = ReaderPass::Probe;
    int32_t result = 1;   // the reader's 0 or 1
    uint32_t n_prof = 0;  // Describe, Dimensions: what the file holds
    uint32_t n_levels = 0;
    ReadFailure failure;
    // Headers, and Quality when QSLOT_JULD was asked for: the units of the JULD values
    // written as stored, which the caller converts (core/juld_conversion.h).
    JuldUnits juld_units;
    // Levels of an export: bit k set where named variable k is a double (else a float).
    uint32_t named_doubles = 0;
    // Dimensions: the level variables' chunk along N_PROF in profiles (level_chunk_profiles),
    // by which the caller cuts a level read into ranges; only the read's speed rests on it.
    uint32_t chunk_profiles = 0;
};

// Each operation's passes in the order the reader sends their reports, ending at the first
// that fails, each with the function that makes it (reader/passes.h). The reader walks
// these rows for its caller, and the caller walks the same rows in its own process for a
// whole classic file (client/operation_run.h): an operation is one row and its passes.
// The arrays go beside the request, or for an operation with `go_on_before` >= 0 beside the
// caller's ReaderGoOn, which comes before that pass, and lie where `arrays` says. An
// operation that writes flags has them settled (settle_flags) once its reader has ended.
struct PassState;
using PassFunction = int (*)(PassState&);
int pass_probe(PassState&);
int pass_describe(PassState&);
int pass_dimensions(PassState&);
int pass_headers(PassState&);
int pass_levels(PassState&);
int pass_quality(PassState&);
int pass_open(PassState&);
int pass_sizes(PassState&);
int pass_headers_open(PassState&);
int pass_levels_open(PassState&);
int pass_quality_close(PassState&);
int pass_level_names(PassState&);
// Where a reader finds an operation's arrays in its caller's memfd (reader/passes.h).
using ArraysFunction = size_t (*)(PassState&, char* base);
size_t arrays_of_load(PassState&, char* base);
size_t arrays_of_levels(PassState&, char* base);
size_t arrays_of_quality(PassState&, char* base);
size_t arrays_of_export(PassState&, char* base);
size_t arrays_of_level_names(PassState&, char* base);

struct PlanStep {
    ReaderPass pass;
    PassFunction run;
};
struct OperationPlan {
    ReaderOperation operation;
    PlanStep passes[5];
    int count;
    int go_on_before;  // -1: none
    bool writes_flags;
    ArraysFunction arrays;
};
inline constexpr OperationPlan OPERATION_PLANS[] = {
    {ReaderOperation::Load,
     {{ReaderPass::Probe, pass_probe}, {ReaderPass::Describe, pass_describe},
      {ReaderPass::Dimensions, pass_dimensions}, {ReaderPass::Headers, pass_headers}},
     4, 3, false, arrays_of_load},
    {ReaderOperation::Levels, {{ReaderPass::Levels, pass_levels}}, 1, -1, false, arrays_of_levels},
    {ReaderOperation::Quality, {{ReaderPass::Quality, pass_quality}}, 1, -1, true, arrays_of_quality},
    // One open of the file for all its passes.
    {ReaderOperation::Export,
     {{ReaderPass::Probe, pass_open}, {ReaderPass::Dimensions, pass_sizes}, {ReaderPass::Headers, pass_headers_open},
      {ReaderPass::Levels, pass_levels_open}, {ReaderPass::Quality, pass_quality_close}},
     5, 2, true, arrays_of_export},
    {ReaderOperation::LevelNames, {{ReaderPass::Names, pass_level_names}}, 1, -1, false, arrays_of_level_names},
};
// Null for an operation outside the table.
constexpr const OperationPlan* plan_of(ReaderOperation operation) {
    for (const OperationPlan& plan : OPERATION_PLANS)
        if (plan.operation == operation) return &plan;
    return nullptr;
}

// Framing. Every byte of a message, with `attached` (-1: none) beside its first byte; false
// once the other end is gone.
bool send_message(int channel, const void* data, size_t size, int attached = -1);
// Every byte of a message; a descriptor that came beside it goes to `*attached`, and is
// refused (closed) when none was asked for.
bool receive_message(int channel, void* data, size_t size, int* attached = nullptr);
// Without waiting: adds what has come of a message of `size` bytes to `into`, of which
// `have` bytes came before. Descriptors sent beside it are never taken.
enum class Arrival { Whole, Partial, Ended };
Arrival receive_available(int channel, void* into, size_t size, size_t& have);

// The arrays in the order of the dataset: the header table, one per row of
// LEVEL_VARIABLES from SLOT_LEVELS + row on, then JULD as stored (doubles), each
// starting on a page of its own. The reader writes JULD, never the dates: the caller
// makes those of it (core/juld_conversion.h).
enum ArraySlot : int { SLOT_YEAR, SLOT_MONTH, SLOT_DAY, SLOT_PLATFORM, SLOT_LATITUDE, SLOT_LONGITUDE, SLOT_LEVELS,
                       SLOT_JULD = SLOT_LEVELS + static_cast<int>(LEVEL_VARIABLE_COUNT), SLOT_COUNT };
constexpr int level_slot(size_t row) { return SLOT_LEVELS + static_cast<int>(row); }

struct ArrayLayout {
    size_t offset[SLOT_COUNT] = {};
    size_t size = 0;  // of the whole mapping
};

ArrayLayout array_layout(uint32_t n_prof, uint32_t n_levels);

// The arrays a quality read can fill (argo/quality_reader.h), each starting on a page of
// its own in a mapping of their own; bit 1 << slot of ReaderRequest::variables asks for one.
// DATA_MODE, then each partner of the level variables (level_quality_slot), then the
// per-profile ones, then the mode of each level variable in each profile.
enum QualitySlot : int {
    QSLOT_DATA_MODE,
    QSLOT_LEVELS,
    QSLOT_POSITION_QC = QSLOT_LEVELS + static_cast<int>(LEVEL_PARTNERS.size() * LEVEL_VARIABLE_COUNT),
    QSLOT_JULD_QC,
    QSLOT_CYCLE_NUMBER,
    QSLOT_DIRECTION,
    QSLOT_JULD,
    QSLOT_ROW_MODES,  // n_prof x LEVEL_VARIABLE_COUNT mode letters, resolved in the reader
    QSLOT_COUNT
};
static_assert(QSLOT_COUNT <= 32);
inline constexpr uint32_t QUALITY_ALL = (1u << QSLOT_COUNT) - 1;
// The slot of `partner` of row `row` of LEVEL_VARIABLES: the adjusted values of every row,
// then the raw flags, then the adjusted flags.
constexpr int level_quality_slot(LevelPartner partner, size_t row) {
    return QSLOT_LEVELS + static_cast<int>(static_cast<size_t>(partner) * LEVEL_VARIABLE_COUNT + row);
}
constexpr uint32_t quality_bit(int slot) { return 1u << slot; }
constexpr uint32_t quality_bit(LevelPartner partner, size_t row) { return quality_bit(level_quality_slot(partner, row)); }

struct QualityLayout {
    size_t offset[QSLOT_COUNT] = {};  // of the wanted arrays; the others take no room
    size_t size = 0;                  // of the whole mapping
};

QualityLayout quality_layout(uint32_t n_prof, uint32_t n_levels, uint32_t wanted);

// The wanted arrays of a mapping at `base` laid out by quality_layout; null where not wanted.
QualityArrays quality_arrays(char* base, const QualityLayout& layout, uint32_t wanted);
// Each wanted flag array's bytes as a read in the caller leaves them (as_flag_bytes).
void settle_flags(const QualityArrays& arrays, uint32_t n_prof, uint32_t n_levels);

// The arrays of an export's named variables, each n_prof x n_levels and on pages of its
// own: for variable k its values (doubles, a float's exactly), then with NAMED_ADJUSTED
// its adjusted values, with NAMED_FLAGS its flags, and with both its adjusted flags.
struct NamedLayout {
    size_t values[NAMED_MOST] = {}, adjusted[NAMED_MOST] = {}, qc[NAMED_MOST] = {}, adjusted_qc[NAMED_MOST] = {};
    // With NAMED_ADJUSTED or NAMED_MODES, after them: each variable's mode in each profile, that of
    // variable k in profile p at p * named_count + k.
    size_t modes = 0;
    size_t size = 0;
};
// An export's one mapping: the arrays of array_layout, then the quality arrays from
// `quality_at`, then the named variables' from `named_at`.
struct ExportLayout {
    ArrayLayout arrays;
    QualityLayout quality;
    size_t quality_at = 0;
    NamedLayout named;
    size_t named_at = 0;
    size_t size = 0;
};
ExportLayout export_layout(uint32_t n_prof, uint32_t n_levels, uint32_t quality, uint32_t named_count = 0,
                           uint32_t named_partners = 0);
