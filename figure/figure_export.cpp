/*
 * Makes figure files from one profile file: checks the request, reads the values and the title's
 * fields once into a FigureSource, lays each figure out, draws it and writes it. run_figure is the
 * whole path; load_figure_source does the reading, and its steps depend on their order, because
 * flags and adjusted values are merged before anything is computed from them, and the pointers of
 * FigureData are taken last. One profile goes to a named file; profile 0 means every profile,
 * written into a folder by parallel workers that share the loaded source. Failures travel back as
 * a FigureResult with an exit code and a message.
 */
#include "figure/figure_export.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <new>
#include <vector>

#include "base/posix_io.h"
#include "base/range_workers.h"
#include "core/export_read.h"
#include "core/messages.h"
#include "core/pressure_scale.h"
#include "core/quality_data.h"
#include "core/quality_view.h"
#include "figure/figure_drawing.h"
#include "figure/figure_layout.h"
#include "figure/figure_title.h"
#include "figure/isopycnals.h"
#include "files/text_file.h"
#include "render/png_export.h"
#include "render/png_file.h"
#include "seawater/teos10.h"
#include "text/encoding.h"
#include "text/texts.h"

// The title's fields, read after the values: each where the file has it.
constexpr uint32_t TITLE_SLOTS[] = {quality_bit(QSLOT_DATA_MODE) | quality_bit(QSLOT_ROW_MODES),
                                    quality_bit(QSLOT_CYCLE_NUMBER), quality_bit(QSLOT_DIRECTION),
                                    quality_bit(QSLOT_JULD)};
constexpr size_t TITLE_SLOT_COUNT = std::size(TITLE_SLOTS);

// Owns every array that its `data` points into, so a FigureData taken from it is good only as long
// as the source lives. It is kept behind a pointer and, once described, its arrays must not be
// resized or reassigned.
struct FigureSource {
    ProfileDataset dataset;
    QualityData quality;  // unused by the read of the values
    // All of the title's fields in the first, or where that read failed one in each.
    QualityData titles[TITLE_SLOT_COUNT];
    // The columns follow the order of read_names: PRES at 0, and for a T-S figure or a σ0 section
    // TEMP at 1 and PSAL at 2. The code below relies on these indexes.
    NamedLevels named;
    bool level_arrays = false;  // the values are the dataset's level arrays, not `named`
    std::vector<double> theta;
    std::vector<double> sigma0;  // a section of SIGMA0
    FigureData data;
    ~FigureSource() { release_dataset(dataset); }
};

// Stands after the definition of FigureSource, since deleting it needs the complete type for its
// destructor to run.
void FigureSourceDeleter::operator()(FigureSource* source) const { delete source; }

namespace {

// Lowers the text but not `end`, which must be given in lower case: "PLOT.PNG" ends with ".png".
bool ends_with(const std::string& text, const char* end) {
    const size_t n = std::strlen(end);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != end[i]) return false;
    return true;
}

// A section of TEMP, PSAL or SIGMA0 without --adjusted or --qc needs nothing but the
// level arrays: read as the viewer reads them, floats split by ranges of profiles, and
// laid out without widening them.
bool reads_level_arrays(const FigureOptions& options, const ViewOptions& view) {
    const std::string& shown = options.section_variable;
    return options.kind == FigureKind::Section && !view.adjusted && view.qc_kept == 0 &&
           (shown == "TEMP" || shown == "PSAL" || shown == "SIGMA0");
}

// The variables read: pressure, then those drawn (or those σ0 comes from); none for a map.
std::vector<std::string> read_names(const FigureOptions& options) {
    // The order is part of the contract: compute_theta, compute_sigma0 and describe pick the
    // columns by index.
    if (options.kind == FigureKind::Ts) return {"PRES", "TEMP", "PSAL"};
    if (options.kind == FigureKind::Map) return {};
    if (options.kind == FigureKind::Section)
        return options.section_variable == "SIGMA0" ? std::vector<std::string>{"PRES", "TEMP", "PSAL"}
                                                    : std::vector<std::string>{"PRES", options.section_variable};
    std::vector<std::string> names{"PRES"};
    if (options.show.empty()) {
        names.insert(names.end(), {"TEMP", "PSAL"});
    } else {
        names.insert(names.end(), options.show.begin(), options.show.end());
    }
    return names;
}

FigureResult write_failure(const std::string& path, int err) {
    return {EXIT_WRITE_FAILED, failure_line(path, WRITE_FAILED_TEXT, std::strerror(err))};
}

// The folder's figures go to disk together, once, as velmo-csv's folders do.
int sync_folder(const std::string& folder) {
    // syncfs takes any descriptor on the file system to flush; the folder's own will do.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    // errno is kept before close, which could overwrite it.
    const int err = ::syncfs(fd) != 0 ? errno : 0;
    ::close(fd);
    return err;
}

// The map of the source, over the coastline file its extent calls for; a map without
// positions is no map.
FigureResult layout_map_of(const FigureSource& source, const std::string& file, const FigureOptions& options,
                           uint32_t profile, Figure& figure) {
    const std::optional<MapExtent> extent = map_figure_extent(source.data, options);
    if (!extent)
        return {EXIT_READ_FAILED, failure_line(file, READ_FAILED_TEXT, cp932_to_utf8(CAUSE_NO_POSITIONS_TEXT))};
    const Coast coast = read_coast(coast_file(coast_resolution_for(extent->box), options.coast_folder), extent->box);
    figure = layout_map(source.data, profile, options, *extent, coast);
    FigureResult result;
    // A coastline that could not be read does not fail the map: the figure is still made and the
    // caller gets a warning.
    result.warning = coast_warning(coast.failure);
    return result;
}

// Lays out, draws and writes one figure, of the 0-based `profile`. `synced` is false for a
// folder's figures, which are flushed together at the end, and true for a single file.
FigureResult write_figure(const FigureSource& source, const std::string& file, const FigureOptions& options,
                          FigureFormat format, const std::string& path, uint32_t profile, bool synced) {
    // The rename would put the figure in the data file's place.
    if (same_file(path, file)) return {EXIT_WRITE_FAILED, failure_line(path, DATA_FILE_TARGET_TEXT, "")};
    Figure figure;
    FigureResult result;
    switch (options.kind) {
        case FigureKind::Profile: figure = layout_profile(source.data, profile, options); break;
        case FigureKind::Ts: figure = layout_ts(source.data, profile, options); break;
        case FigureKind::Section: figure = layout_section(source.data, profile, options); break;
        case FigureKind::Map:
            result = layout_map_of(source, file, options, profile, figure);
            if (result.exit_code != 0) return result;
            break;
    }
    // Known only once the layout has the σ0 range of the axes, so this usage error comes after the
    // read, and before anything is written.
    if (figure.isopycnal_step_too_small) {
        char text[160];
        std::snprintf(text, sizeof text, "--isopycnal-step %g draws more than %d isopycnals over sigma0 %.2f to %.2f",
                      options.isopycnal_step, ISOPYCNAL_MOST, figure.sigma0_low, figure.sigma0_high);
        return {EXIT_USAGE, text, true};
    }
    const std::string bytes = draw_figure(figure, format);
    // No bytes means that the drawing failed, which is reported as a lack of memory.
    if (bytes.empty()) return write_failure(path, ENOMEM);
    if (const int err = write_whole_file(path, bytes, synced)) return write_failure(path, err);
    // Not a plain success: for a map it may carry the coastline's warning.
    return result;
}

// The title's fields and the values drawn, pointing into the source's arrays.
void describe(FigureSource& s, const FigureOptions& options) {
    // Copies pointers, not values, so it must run after theta and sigma0 have been filled: a later
    // assign could move them.
    const ProfileDataset& d = s.dataset;
    FigureData& data = s.data;
    data.n_prof = d.n_prof;
    data.n_levels = d.n_levels;
    data.platform = d.profiles.platform.get();
    data.latitude = d.profiles.latitude.get();
    data.longitude = d.profiles.longitude.get();
    for (const QualityData& title : s.titles) {
        const QualityArrays& q = title.arrays();
        // After one combined read all the fields come from the first entry; after separate reads
        // each comes from its own. Fields that no read gave stay null.
        if (q.cycle_number != nullptr) data.cycle = q.cycle_number;
        if (q.direction != nullptr) data.direction = q.direction;
        if (q.juld != nullptr) data.juld = q.juld;
        // Just one of the title slots asks for the row modes, so this adds one entry per profile,
        // once at most.
        if (q.level.row_modes != nullptr)
            for (uint32_t p = 0; p < d.n_prof; ++p) data.data_mode.push_back(profile_data_mode(q.level, p));
    }
    if (s.level_arrays) {
        data.pressure_floats = d.levels[PRES].get();
        const std::string& shown = options.section_variable;
        // σ0 was computed as doubles and goes in `values`; TEMP and PSAL stay as read, in
        // `floats`, with `values` null.
        if (shown == "SIGMA0") data.variables.push_back({"SIGMA0", variable_label("SIGMA0"), s.sigma0.data()});
        else data.variables.push_back({shown, variable_label(shown), nullptr, d.levels[shown == "TEMP" ? TEMP : PSAL].get()});
        return;
    }
    if (s.named.values.empty()) return;  // a map
    data.pressure = s.named.values[0];
    if (options.kind == FigureKind::Section && options.section_variable == "SIGMA0") {
        data.variables.push_back({"SIGMA0", variable_label("SIGMA0"), s.sigma0.data()});
        return;
    }
    if (options.kind == FigureKind::Ts) {
        // Salinity first, then potential temperature: the order a T-S layout expects. Column 2 is
        // PSAL in read_names.
        data.variables.push_back({"PSAL", variable_label("PSAL"), s.named.values[2]});
        data.variables.push_back({"THETA", variable_label("THETA"), s.theta.data()});
        return;
    }
    // Column 0 is the pressure, already set above.
    for (size_t k = 1; k < s.named.names.size(); ++k)
        data.variables.push_back({s.named.names[k], variable_label(s.named.names[k]), s.named.values[k]});
}

// The title's fields in one read; where a file lacks one, each alone, and the figure
// goes without those it lacks.
void read_titles(FigureSource& s) {
    const ProfileDataset& d = s.dataset;
    uint32_t all = 0;
    for (uint32_t slots : TITLE_SLOTS) all |= slots;
    // The combined read succeeds or fails as a whole: a file without JULD, say, fails it although
    // it has the other fields.
    if (s.titles[0].read(d.reader, d.path, d.n_prof, d.n_levels, all) == 0) return;
    // Here the first entry is read again, now for the modes alone. An entry whose read fails is
    // released, so describe finds no arrays in it.
    for (size_t k = 0; k < TITLE_SLOT_COUNT; ++k)
        if (s.titles[k].read(d.reader, d.path, d.n_prof, d.n_levels, TITLE_SLOTS[k]) != 0) s.titles[k].release();
}

// Potential temperature at every level with pressure, temperature and salinity.
bool compute_theta(FigureSource& s) {
    // Widened before multiplying: 100000 profiles of 50000 levels are 5000000000 values, more than
    // 32 bits hold.
    const size_t count = size_t{s.dataset.n_prof} * s.dataset.n_levels;
    try {
        // Levels that lack one of the three values keep NaN, which is_data refuses, so they are
        // drawn as gaps.
        s.theta.assign(count, NAN);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const double *pres = s.named.values[0], *temp = s.named.values[1], *psal = s.named.values[2];
    for (size_t i = 0; i < count; ++i)
        if (is_data(pres[i]) && is_data(temp[i]) && is_data(psal[i]))
            s.theta[i] = theta_from_sp_t_p(psal[i], temp[i], pres[i]);
    return true;
}

// σ0 at every level with pressure, temperature and salinity, for a section of SIGMA0.
template <class T>
bool fill_sigma0(FigureSource& s, const T* pres, const T* temp, const T* psal) {
    const size_t count = size_t{s.dataset.n_prof} * s.dataset.n_levels;
    try {
        // As for theta, a level left at NaN is a gap. T is float for the level arrays and double
        // for the named values.
        s.sigma0.assign(count, NAN);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (size_t i = 0; i < count; ++i)
        if (is_data(pres[i]) && is_data(temp[i]) && is_data(psal[i]))
            s.sigma0[i] = sigma0_from_sp_t_p(psal[i], temp[i], pres[i]);
    return true;
}

bool compute_sigma0(FigureSource& s) {
    const LevelArrays& levels = s.dataset.levels;
    // Both branches pass pressure, temperature and salinity in that order; level_arrays tells
    // which of the two sets was read.
    return s.level_arrays ? fill_sigma0(s, levels[PRES].get(), levels[TEMP].get(), levels[PSAL].get())
                          : fill_sigma0(s, s.named.values[0], s.named.values[1], s.named.values[2]);
}

// Without --qc, the flags beside the pressures for the automatic axis alone, where the
// file has them: PRES_QC, or PRES_ADJUSTED_QC in a profile whose pressure --adjusted
// takes adjusted. Empty when the file lacks them: every pressure counts.
std::vector<char> pressure_flags(const FigureSource& s, const ViewOptions& view) {
    const ProfileDataset& d = s.dataset;
    // The adjusted flags and the row modes are asked for only with --adjusted, so the code below
    // must not touch them without it.
    uint32_t wanted = quality_bit(LevelPartner::Qc, PRES);
    if (view.adjusted) wanted |= quality_bit(LevelPartner::AdjustedQc, PRES) | quality_bit(QSLOT_ROW_MODES);
    QualityData quality;
    if (quality.read(d.reader, d.path, d.n_prof, d.n_levels, wanted) != 0) return {};
    const LevelQualityArrays& q = quality.arrays().level;
    const size_t n_levels = d.n_levels;
    // A copy, because the rows of adjusted profiles are overwritten below.
    std::vector<char> flags(q.qc[PRES], q.qc[PRES] + size_t{d.n_prof} * n_levels);
    // The modes hold LEVEL_VARIABLE_COUNT entries per profile, and the one for PRES decides. With
    // 100 levels, an adjusted profile 2 replaces flags 200 to 299.
    for (size_t p = 0; view.adjusted && p < d.n_prof; ++p)
        if (is_adjusted_mode(q.row_modes[p * LEVEL_VARIABLE_COUNT + PRES]))
            std::copy_n(q.adjusted_qc[PRES] + p * n_levels, n_levels, flags.begin() + static_cast<ptrdiff_t>(p * n_levels));
    return flags;
}

// --pressure-max auto: the viewer's rule on the pressures shown: the smallest multiple of
// 1000 dbar holding the deepest one flagged good (or kept by --qc).
int32_t automatic_pressure_max(const FigureSource& s, const ViewOptions& view) {
    const size_t count = size_t{s.dataset.n_prof} * s.dataset.n_levels;
    std::vector<float> converted;
    const float* pres = s.dataset.levels[PRES].get();
    if (!s.level_arrays) {
        // The named values are doubles, while the search for the deepest pressure takes floats, as
        // the level arrays hold them.
        converted.resize(count);
        for (size_t i = 0; i < count; ++i) converted[i] = static_cast<float>(s.named.values[0][i]);
        pres = converted.data();
    }
    // Declared out here because `flags` may point into it until the call at the end.
    std::vector<char> read;
    const char* flags = nullptr;
    if (!s.named.qc.empty() && s.named.qc[0] != nullptr) {
        flags = s.named.qc[0];  // read with --qc, merged with the values
    } else if (read = pressure_flags(s, view); !read.empty()) {
        flags = read.data();
    }
    // With --qc the flags kept count as good, otherwise Argo's good ones. A deepest such pressure
    // of 2034 dbar gives 3000.
    return pressure_max_holding(pres, count, flags, view.qc_kept != 0 ? view.qc_kept : ARGO_GOOD_FLAGS);
}

// Fills the result and returns null, so that a caller can return it directly.
FigureSourcePointer out_of_memory(const std::string& file, FigureResult& result) {
    ReadFailure failure;
    note_failure(&failure, FailureCause::OutOfMemory);
    result = {EXIT_LOAD_FAILED, failure_line(file, load_result_text(LoadResult::Unreadable).c_str(), cause_of(failure))};
    return nullptr;
}

// The values and the table in one read of the file: the level arrays, or the variables
// the figure names as doubles.
ExportResult read_values(FigureSource& s, const std::string& file, const FigureOptions& options, const ViewOptions& view,
                         bool level_arrays, const std::function<bool(uint32_t)>& accept) {
    // Recorded in the source first, since later steps use it to tell which set of arrays holds the
    // values.
    s.level_arrays = level_arrays;
    ExportNeeds needs;
    needs.accept = accept;
    needs.levels = level_arrays;
    // A section of TEMP or PSAL needs PRES beside it, and σ0 all three.
    const std::string& shown = options.section_variable;
    // Narrows the read to two variables: a PSAL section reads the rows of PRES and PSAL and leaves
    // TEMP out.
    if (level_arrays && shown != "SIGMA0") s.dataset.level_rows = variable_bit(PRES) | variable_bit(shown == "TEMP" ? TEMP : PSAL);
    if (!level_arrays) {
        s.named.names = read_names(options);
        // The adjusted values and the flags are read beside the raw ones only where
        // merge_named_quality will need them.
        if (view.adjusted) s.named.partners |= NAMED_ADJUSTED;
        if (view.qc_kept != 0) s.named.partners |= NAMED_FLAGS;
        needs.named = &s.named;
    }
    return read_for_export(file, needs, s.dataset, s.quality);
}

}  // namespace

FigureFormat figure_format(const FigureRequest& request) {
    // A format given outright wins over the ending of the name.
    if (request.format != FigureFormat::FromName) return request.format;
    std::string out = request.out;
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    // Trailing slashes are gone by now, so a folder "plots.svg/" also chooses SVG.
    if (ends_with(out, ".png")) return FigureFormat::Png;
    if (ends_with(out, ".svg")) return FigureFormat::Svg;
    if (ends_with(out, ".pdf")) return FigureFormat::Pdf;
    // Nothing chosen: an error for a single file, PNG for a folder.
    return FigureFormat::FromName;
}

const char* figure_extension(FigureFormat format) {
    switch (format) {
        case FigureFormat::Svg: return "svg";
        case FigureFormat::Pdf: return "pdf";
        case FigureFormat::FromName:
        case FigureFormat::Png: break;
    }
    return "png";
}

// Returns the first conflict found among the options, or an empty string when they agree. It needs
// no file, so run_figure calls it before reading anything.
std::string figure_request_problem(const FigureRequest& request) {
    const FigureOptions& o = request.options;
    if (request.profile != 0 && figure_format(request) == FigureFormat::FromName)
        return "--figure OUT ends in .png, .svg or .pdf, or --format names the format";
    // The axes a --range may name.
    const std::vector<std::string> axes = o.kind == FigureKind::Ts        ? std::vector<std::string>{"PSAL", "THETA"}
                                          : o.kind == FigureKind::Section ? std::vector<std::string>{"PRES", o.section_variable}
                                                                          : read_names(o);
    // A map has no axes to list, so it is refused here, ahead of the loop that names them.
    if (o.kind == FigureKind::Map && !o.ranges.empty()) return "--range does not go with --figure map";
    for (const VariableRange& range : o.ranges) {
        if (std::find(axes.begin(), axes.end(), range.variable) != axes.end()) continue;
        // Builds "PRES, TEMP and PSAL" from three names and "PRES and TEMP" from two.
        std::string listed;
        for (size_t k = 0; k < axes.size(); ++k)
            listed += (k == 0 ? "" : k + 1 == axes.size() ? " and " : ", ") + axes[k];
        return "--range " + range.variable + ": the figure's axes are " + listed;
    }
    if (o.kind == FigureKind::Section || o.kind == FigureKind::Map) {
        const char* kind = o.kind == FigureKind::Section ? "section" : "map";
        if (request.profile == 0)
            return std::string("--figure ") + kind + " draws every profile at once: --profile takes the number of the one marked";
        if (!o.show.empty() || o.others || o.colour_by_pressure || o.isopycnal_step > 0)
            return std::string("--show, --others, --colour-by and --isopycnal-step do not go with --figure ") + kind;
    }
    // TEMP is the default section variable, so naming it outright with another kind of figure
    // passes unnoticed.
    if (o.kind != FigureKind::Section && (o.by_profile || o.section_variable != "TEMP"))
        return "--by-profile and --section-var go with --figure section";
    if (o.colour_by_pressure && o.kind != FigureKind::Ts) return "--colour-by goes with --figure ts";
    if (o.isopycnal_step > 0 && o.kind != FigureKind::Ts) return "--isopycnal-step goes with --figure ts";
    // Sections and maps with --show were refused above, which leaves the T-S figure.
    if (o.kind == FigureKind::Ts && !o.show.empty()) return "--show goes with --figure profile";
    return {};
}

const FigureData& figure_data(const FigureSource& source) { return source.data; }

// Returns a source ready to be laid out, or null with `result` filled in. `options` is changed
// too: with an automatic pressure axis its pressure_max is set here, so the caller must draw with
// these options and not with those of the request.
FigureSourcePointer load_figure_source(const std::string& file, const FigureRequest& request, const ViewOptions& view,
                                       FigureOptions& options, FigureResult& result) {
    FigureSourcePointer source(new (std::nothrow) FigureSource);
    if (!source) return out_of_memory(file, result);
    uint32_t count = 0;
    // A profile the file lacks stops the read once the sizes are known.
    const auto accept = [&](uint32_t n_prof) {
        // Kept for the message about a missing profile, which names the range the file holds.
        count = n_prof;
        return request.profile == 0 || static_cast<uint32_t>(request.profile) <= n_prof;
    };
    ExportResult read = read_values(*source, file, options, view, reads_level_arrays(options, view), accept);
    if (source->level_arrays && read.failed == ExportStage::Levels) {
        // The level read refuses a file lacking one of its variables, or holding doubles;
        // the named read may still draw it, as it did before.
        source.reset(new (std::nothrow) FigureSource);
        // A fresh source, so that nothing of the failed read is left in the second.
        if (!source) return out_of_memory(file, result);
        read = read_values(*source, file, options, view, false, accept);
    }
    // Bound only now, as the reset above would have left an earlier reference dangling.
    FigureSource& s = *source;
    switch (read.failed) {
        case ExportStage::Done: break;
        case ExportStage::NotAccepted:
            result = {EXIT_USAGE,
                      "no profile " + std::to_string(request.profile) + ": the file holds profiles 1 to " +
                          std::to_string(count),
                      true};
            return nullptr;
        case ExportStage::Load:
            result = {EXIT_LOAD_FAILED, failure_line(file, load_result_text(read.load).c_str(), cause_of(read.failure))};
            return nullptr;
        case ExportStage::Levels:
        case ExportStage::Quality:
            result = {EXIT_READ_FAILED, failure_line(file, READ_FAILED_TEXT, cause_of(read.failure))};
            return nullptr;
    }
    // Returns no error: a title field that cannot be read is left out of the figure.
    read_titles(s);
    // The last profile is passed inclusively, so with no profiles n_prof - 1 would wrap to
    // 4294967295; hence the test. The level arrays are read without --adjusted or --qc and have
    // nothing to merge.
    if (!s.level_arrays && s.dataset.n_prof != 0 && s.dataset.n_levels != 0)
        merge_named_quality(s.named, view.adjusted, view.qc_kept, s.dataset.n_levels, 0, s.dataset.n_prof - 1);
    // After the merge, so that the axis fits the pressures actually drawn: the adjusted ones,
    // without those --qc removes. A map has no pressures and skips this.
    if (view.pressure_auto && (s.level_arrays || !s.named.values.empty())) options.pressure_max = automatic_pressure_max(s, view);
    const bool sigma0 = options.kind == FigureKind::Section && options.section_variable == "SIGMA0";
    // Also after the merge, so that θ and σ0 come from the adjusted and filtered values.
    if ((options.kind == FigureKind::Ts && !compute_theta(s)) || (sigma0 && !compute_sigma0(s))) {
        ReadFailure failure;
        note_failure(&failure, FailureCause::OutOfMemory);
        result = {EXIT_READ_FAILED, failure_line(file, READ_FAILED_TEXT, cause_of(failure))};
        return nullptr;
    }
    describe(s, options);
    return source;
}

// Writes the figures of profiles `first` to `last`, 0-based and both included, and stops at the
// first failure. The files are not flushed one by one; the caller does that for the folder.
FigureResult write_profile_figures(const FigureSource& source, const std::string& file, const FigureOptions& options,
                                   FigureFormat format, const std::string& folder, uint32_t first, uint32_t last) {
    // The folder's name must not be empty, as back() needs a character.
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    for (uint32_t p = first; p <= last && p < source.data.n_prof; ++p) {
        // File names count profiles from 1, as --profile does: index 0 is named as profile 1.
        const std::string path =
            prefix + profile_file_name(file, static_cast<int32_t>(p + 1), source.data.n_prof, figure_extension(format));
        FigureResult written = write_figure(source, file, options, format, path, p, false);
        if (written.exit_code != 0) return written;
    }
    return {};
}

FigureResult run_figure(const std::string& file, const FigureRequest& request, const ViewOptions& view) {
    if (std::string problem = figure_request_problem(request); !problem.empty()) return {EXIT_USAGE, problem, true};
    // A copy, because loading may set pressure_max in it.
    FigureOptions options = request.options;
    FigureResult result;
    const FigureSourcePointer source = load_figure_source(file, request, view, options, result);
    if (!source) return result;
    const FigureFormat format = figure_format(request);
    // The request counts profiles from 1, the arrays from 0.
    if (request.profile != 0)
        return write_figure(*source, file, options, format, request.out, static_cast<uint32_t>(request.profile - 1), true);

    // Made after the read, so a file that cannot be read leaves no new folder behind.
    if (const int err = make_folders(request.out)) return write_failure(request.out, err);
    const uint32_t count = source->data.n_prof;
    // A file without profiles is a success that leaves the folder without figures.
    if (count == 0) return {};
    // Every core paints ranges of profiles from the one read; the outcome is that of one
    // core: the lowest profile that failed.
    RangeJob job;
    job.count = count;
    job.workers = request.jobs > 0 ? request.jobs : available_cores();
    // The range given to a worker leaves out `last`, while write_profile_figures includes it;
    // hence p, p for a single profile.
    job.work = [&](uint32_t first, uint32_t last) -> RangeStop {
        for (uint32_t p = first; p < last; ++p) {
            const FigureResult written = write_profile_figures(*source, file, options, format, request.out, p, p);
            // The index goes back with the failure, so that the lowest failing profile can be told
            // from the others.
            if (written.exit_code != 0) return {p, written.exit_code, written.message};
        }
        return {};
    };
    const RangeStop stop = run_ranges(job);
    // A worker that died could not report which file it was writing, so the path is rebuilt from
    // the profile's index, by the same naming as in write_profile_figures.
    if (stop.code == RANGE_WORKER_DIED) {
        const std::string folder = request.out.back() == '/' ? request.out : request.out + "/";
        const std::string path =
            folder + profile_file_name(file, static_cast<int32_t>(stop.index + 1), count, figure_extension(format));
        return {EXIT_WRITE_FAILED, failure_line(path, WRITE_FAILED_TEXT, stop.message.c_str())};
    }
    if (stop.code != 0) return {stop.code, stop.message};
    // Reached only when every figure was written; a failure here still fails the run, since the
    // files may not be on disk.
    if (const int err = sync_folder(request.out)) return write_failure(request.out, err);
    return {};
}
