/*
 * Puts two per-level variables, chosen by name, into the TEMP and PSAL places of a dataset.
 * choose_shown_columns sets which rows the level read takes. read_shown_at_load fetches the values
 * as doubles, and place_shown_levels, which needs the level arrays already allocated, merges them,
 * writes them as floats and makes the axes. The shared `kept` pointer carries the doubles between
 * the last two, and a fresh read stands in when it is empty. Beside this path, the option's text
 * is parsed, and the file's variable names are listed for the hint after a failed load.
 */
#include "core/shown_levels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>

#include "argo/level_reader.h"
#include "client/operation_run.h"
#include "client/shared_memory.h"
#include "core/export_read.h"
#include "core/quality_data.h"
#include "variables/variables.h"

std::string parse_shown_variables(std::string_view text, std::array<std::string, 2>& shown) {
    const std::string wanted = "--show takes two per-level variables, such as --show DOXY,CHLA";
    const size_t comma = text.find(',');
    // Exactly one comma passes: "DOXY" and "DOXY,CHLA,NITRATE" both end here, while ",CHLA" gets
    // the same text from the empty-name test below.
    if (comma == std::string_view::npos || text.find(',', comma + 1) != std::string_view::npos) return wanted;
    const std::array<std::string, 2> names{std::string(text.substr(0, comma)), std::string(text.substr(comma + 1))};
    for (const std::string& name : names) {
        if (name.empty()) return wanted;
        // The size counts the terminating null that c_str() guarantees; NamesCaller::finish passes
        // its lengths the same way.
        if (!is_named_variable_name(name.c_str(), name.size() + 1))
            return "--show: " + name + " is no variable name (letters, digits and _, a letter first, at most " +
                   std::to_string(NAMED_NAME_LONGEST) + ")";
        if (name == LEVEL_VARIABLES[PRES].name) return "--show: PRES is the plots' upright axis; name two others";
    }
    if (names[0] == names[1]) return "--show: name two different variables";
    shown = names;
    return {};
}

namespace {

// Index k means the same variable throughout: options.shown[k], values[k] and axes[k] belong to
// the array SHOWN_ROLES[k].
constexpr size_t SHOWN_ROLES[2] = {TEMP, PSAL};

// Flags are read only when qc_kept is not 0. place_shown_levels hands the same two options to the
// merge, so both must come from the same ViewOptions.
uint32_t shown_partners(const ViewOptions& options) {
    return (options.adjusted ? NAMED_ADJUSTED : 0) | (options.qc_kept != 0 ? NAMED_FLAGS : 0);
}

// The shown variables by name with their partners, in one read of the file as velmo-csv's;
// the sizes must be those the dataset was loaded with.
QualityResult read_shown(const ProfileDataset& d, const ViewOptions& options, NamedLevels& named) {
    named.names.assign(options.shown.begin(), options.shown.end());
    named.partners = shown_partners(options);
    ExportNeeds needs;
    needs.named = &named;
    ProfileDataset sizes;
    // A scratch dataset that receives the file's present sizes, to compare with those of `d`; it
    // takes over the reader settings so that this read follows the same routing and limits.
    sizes.reader = d.reader;
    QualityData unused;
    const ExportResult read = read_for_export(d.path, needs, sizes, unused);
    QualityResult result;
    if (read.failed != ExportStage::Done) {
        result.status = 1;
        result.failure = read.failure;
    } else if (sizes.n_prof != d.n_prof || sizes.n_levels != d.n_levels) {
        // Replaced since it was loaded.
        result.status = 1;
        // When both sizes differ, N_PROF is the one reported, with the size found now first and
        // the loaded one second.
        const bool prof = sizes.n_prof != d.n_prof;
        note_failure(&result.failure, FailureCause::DimensionChanged, prof ? "N_PROF" : "N_LEVELS",
                     prof ? sizes.n_prof : sizes.n_levels, prof ? d.n_prof : d.n_levels);
    }
    release_dataset(sizes);
    return result;
}

// Steps of 1, 2 or 5 times a power of ten: the smallest that spans `span` in `most` steps.
double nice_step(double span, int most) {
    // `span` must be above zero, which shown_axis ensures. A span of 7.3 in 5 steps needs at least
    // 1.46: power is 1, so 2 is returned. A span of 40 needs 8: 1, 2 and 5 all fall short, power
    // becomes 10 and 10 is returned.
    const double least = span / most;
    double power = std::pow(10.0, std::floor(std::log10(least)));
    for (;;) {
        for (double factor : {1.0, 2.0, 5.0})
            if (factor * power >= least) return factor * power;
        power *= 10.0;
    }
}

}  // namespace

ShownAxis shown_axis(const std::string& name, const float* values, size_t count) {
    // A default-made AxisRanges gives the table's ranges; the dataset's own axes may already have
    // been replaced by place_shown_levels.
    const AxisRanges table;
    if (name == LEVEL_VARIABLES[TEMP].name) return {table.temp_min, table.temp_max};
    if (name == LEVEL_VARIABLES[PSAL].name) return {table.psal_min, table.psal_max};
    // The bounds start reversed, so low is still above high after the loop exactly when no value
    // counted.
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (size_t i = 0; i < count; ++i) {
        const float v = values[i];
        if (!std::isfinite(v) || v == MISSING_VALUE) continue;
        low = std::min<double>(low, v);
        high = std::max<double>(high, v);
    }
    if (low > high) return {0.0f, 1.0f};
    // A constant value has no width, so its magnitude serves as the span: 7 gives a step of 2 and
    // an axis from 6 to 8. A constant 0 takes a span of 1.
    const double span = high > low ? high - low : (high != 0 ? std::fabs(high) : 1.0);
    const double step = nice_step(span, 5);
    // Values from 45 to 255 give a step of 50 and bounds 0 and 300: rounding outward can add a
    // step to the five that nice_step allows.
    double minimum = std::floor(low / step) * step, maximum = std::ceil(high / step) * step;
    // The bounds are kept as floats, which must still hold every value.
    while (static_cast<float>(minimum) > low) minimum -= step;
    while (static_cast<float>(maximum) < high) maximum += step;
    // A float just above a whole step (0.004f) needs no step more.
    while (maximum - step > minimum && static_cast<float>(maximum - step) >= high) maximum -= step;
    while (minimum + step < maximum && static_cast<float>(minimum + step) <= low) minimum += step;
    // A constant that lies on a whole step has equal bounds here: 10 has a step of 2, so its axis
    // becomes 10 to 12.
    if (static_cast<float>(maximum) <= static_cast<float>(minimum)) maximum = minimum + step;
    return {static_cast<float>(minimum), static_cast<float>(maximum)};
}

void choose_shown_columns(ProfileDataset& d, const ViewOptions& options) {
    // The table's columns and rows are restored first, so a dataset that showed other variables
    // before returns to them.
    d.levels.columns = table_level_columns();
    d.level_rows = ALL_LEVEL_VARIABLES;
    if (shows_table_variables(options)) return;
    // The TEMP and PSAL rows are left out of the level read; place_shown_levels fills their arrays
    // later.
    d.level_rows = variable_bit(PRES);
    for (size_t k = 0; k < 2; ++k) {
        const NamedVariable v = describe_named_variable(options.shown[k]);
        d.levels.columns[SHOWN_ROLES[k]] = {v.name, v.pane, v.csv};
    }
}

QualityResult read_shown_at_load(const ProfileDataset& d, const ViewOptions& options,
                                 std::shared_ptr<NamedLevels>& kept) {
    // Cleared before anything can return, so a failed read never leaves an earlier selection's
    // values behind.
    kept.reset();
    if (shows_table_variables(options)) return {};
    auto named = std::make_shared<NamedLevels>();
    QualityResult result = read_shown(d, options, *named);
    if (result.status == 0) kept = std::move(named);
    return result;
}

QualityResult place_shown_levels(ProfileDataset& d, const ViewOptions& options,
                                 std::shared_ptr<NamedLevels>& kept) {
    if (shows_table_variables(options)) return {};
    // Moving empties the caller's pointer whatever happens next, so a later call has to read
    // again: the merge below changes these values in place and must not be applied to them twice.
    std::shared_ptr<NamedLevels> named = std::move(kept);
    if (!named || named->values.size() != 2) {
        named = std::make_shared<NamedLevels>();
        if (QualityResult read = read_shown(d, options, *named); read.status != 0) return read;
    }
    const size_t count = size_t{d.n_prof} * d.n_levels;
    // With no profiles there is no last index for the merge's n_prof - 1, so an empty dataset
    // returns here with its axes unchanged.
    if (count == 0) return {};
    if (!d.levels.all_taken()) {
        QualityResult result{1, {}};
        note_failure(&result.failure, FailureCause::OutOfMemory);
        return result;
    }
    merge_named_quality(*named, options.adjusted, options.qc_kept, d.n_levels, 0, d.n_prof - 1);
    ShownAxis axes[2];
    for (size_t k = 0; k < 2; ++k) {
        float* out = d.levels[SHOWN_ROLES[k]].get();
        const double* in = named->values[k];
        for (size_t i = 0; i < count; ++i) out[i] = static_cast<float>(in[i]);
        // The range is taken after the merge and from the stored floats, so the axis fits what the
        // arrays now hold.
        axes[k] = shown_axis(options.shown[k], out, count);
    }
    const NamedVariable first = describe_named_variable(options.shown[0]);
    const NamedVariable second = describe_named_variable(options.shown[1]);
    AxisRanges& made = d.axes;
    // The empty braces zero both labels. copy() writes no terminator, so stopping one byte short
    // of AXIS_LABEL_SIZE keeps the last zero and cuts a longer label.
    made = AxisRanges{axes[0].minimum, axes[0].maximum, axes[1].minimum, axes[1].maximum, {}, {}};
    first.label.copy(made.temp_label, AXIS_LABEL_SIZE - 1);
    second.label.copy(made.psal_label, AXIS_LABEL_SIZE - 1);
    return {};
}

namespace {

// The names' bytes, in a reader's mapping or this process's memory.
class NamesCaller : public OperationCaller {
public:
    bool place(bool for_reader, bool, ReaderGoOn&, PassArrays& arrays, std::shared_ptr<SharedMemory>& shared,
               ReadFailure& failure) override {
        if (for_reader) {
            shared = SharedMemory::create("velmo-names");
            if (!shared || !shared->map(LEVEL_NAMES_SIZE)) return note_failure(&failure, FailureCause::OutOfMemory), false;
            arrays.level_names = shared->base();
            // Keeps the mapping alive for finish(), which also takes a set held_ as the sign that
            // the bytes are there and not in own_.
            held_ = shared;
            return true;
        }
        own_.reset(new (std::nothrow) char[LEVEL_NAMES_SIZE]);
        if (!own_) return note_failure(&failure, FailureCause::OutOfMemory), false;
        arrays.level_names = own_.get();
        return true;
    }

    // The bytes once nothing writes them: what a reader wrote is trusted no further than
    // its names are sound.
    bool finish(const ReaderReport&, ReadFailure&) override {
        // Names lie end to end, each closed by a null, and an empty one ends the list:
        // "DOXY\0CHLA\0\0" is read at 0 and 5 and stops at 10. An unsound name is skipped, and one
        // that runs to the end of the block without a null is dropped.
        const char* bytes = held_ ? held_->base() : own_.get();
        for (size_t at = 0; at < LEVEL_NAMES_SIZE && bytes[at] != '\0';) {
            const size_t length = ::strnlen(bytes + at, LEVEL_NAMES_SIZE - at);
            if (at + length < LEVEL_NAMES_SIZE && is_named_variable_name(bytes + at, length + 1))
                names.emplace_back(bytes + at, length);
            at += length + 1;
        }
        return true;
    }

    std::vector<std::string> names;

private:
    std::shared_ptr<SharedMemory> held_;
    std::unique_ptr<char[]> own_;
};

}  // namespace

int read_level_variable_names(const ReaderSettings& reader, const std::string& path, std::vector<std::string>& names,
                              ReadFailure* failure) {
    ReaderRequest request;
    request.operation = ReaderOperation::LevelNames;
    // A path that does not fit the request is refused before any operation runs.
    if (!set_request_path(request, path)) return note_open_failure(failure, path.c_str(), ENAMETOOLONG), 1;
    NamesCaller caller;
    const RunResult run = run_operation(reader, request, caller);
    if (run.outcome != RunOutcome::Done) {
        if (failure != nullptr) *failure = run.failure;
        return 1;
    }
    // `names` is replaced only on success; a file without such variables gives an empty list and
    // still returns 0.
    names = std::move(caller.names);
    return 0;
}

std::string shown_variables_hint(const ProfileDataset& d, const ViewOptions& options, const ReadFailure& failure) {
    if (!shows_table_variables(options) || failure.cause != FailureCause::VariableMissing) return {};
    const std::string_view missing = failure.name;
    if (missing != LEVEL_VARIABLES[TEMP].name && missing != LEVEL_VARIABLES[PSAL].name) return {};
    std::vector<std::string> names;
    // A failure of this second read is not passed on: the caller gets no hint and still has the
    // first failure to report.
    if (read_level_variable_names(d.reader, d.path, names) != 0) return {};
    std::string line = d.path + " has no TEMP or PSAL; its per-level variables: ";
    for (size_t k = 0; k < names.size(); ++k) line += (k > 0 ? ", " : "") + names[k];
    if (names.empty()) line += "none";
    return line + "; choose two with --show VAR1,VAR2";
}
