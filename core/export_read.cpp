#include "core/export_read.h"

#include <cerrno>

#include "argo/header_reader.h"
#include "argo/level_reader.h"
#include "argo/nc_file.h"
#include "argo/probe.h"
#include "argo/quality_reader.h"
#include "core/juld_conversion.h"
#include "client/reader_client.h"
#include "client/shared_memory.h"
#include "reader/protocol.h"

namespace {

ExportResult load_failed(LoadResult load, const ReadFailure& failure) {
    return {ExportStage::Load, load, failure};
}

ExportResult failed_at(ExportStage stage, const ReadFailure& failure) {
    return {stage, LoadResult::Loaded, failure};
}

// The last stage a read makes, under which a failed close is reported.
ExportStage last_stage(const ExportNeeds& needs) {
    return needs.quality != 0 ? ExportStage::Quality : needs.levels ? ExportStage::Levels : ExportStage::Load;
}

// Limits, then the caller's own check of the sizes.
ExportResult check_sizes(const ExportNeeds& needs, uint32_t n_prof, uint32_t n_levels, ReadFailure& failure) {
    if (LoadResult limits = check_limits(n_prof, n_levels, &failure); limits != LoadResult::Loaded)
        return load_failed(limits, failure);
    if (needs.accept && !needs.accept(n_prof)) return failed_at(ExportStage::NotAccepted, failure);
    return {};
}

// Level arrays large enough for the viewer's three readers side by side are read by them
// after the one-open read, and the quality arrays after those, in the order of the
// viewer's passes: the readers' opens cost less than a serial read of that much.
bool reads_levels_side_by_side(const ExportNeeds& needs, const ProfileDataset& d, bool in_process) {
    return needs.levels && level_read_readers(d, in_process) == 3;
}

// A whole classic file, just checked by route_for: opened once, without the check again.
// With `split`, only the sizes and the headers.
ExportResult read_in_process(const std::string& path, const ExportNeeds& needs, ProfileDataset& d,
                             QualityData& quality, bool& split) {
    ReadFailure failure;
    int ncid = -1;
    if (open_unchecked(path.c_str(), ncid, &failure) != 0) return load_failed(LoadResult::OpenFailed, failure);
    OpenFile file(ncid);
    uint32_t n_prof = 0, n_levels = 0;
    if (read_sizes(ncid, n_prof, n_levels, &failure) != 0) return load_failed(LoadResult::Unreadable, failure);
    if (ExportResult sizes = check_sizes(needs, n_prof, n_levels, failure); sizes.failed != ExportStage::Done)
        return sizes;

    set_sizes(d, path, n_prof, n_levels);
    split = reads_levels_side_by_side(needs, d, true);
    const ExportNeeds now = split ? ExportNeeds{} : needs;
    if (!take_arrays(d, nullptr)) {
        note_failure(&failure, FailureCause::OutOfMemory);
        return load_failed(LoadResult::Unreadable, failure);
    }
    if (read_table_here(d, ncid, &failure) != 0) return load_failed(LoadResult::Unreadable, failure);
    LevelArrays& l = d.levels;
    if (now.levels && read_levels_from(ncid, n_prof, n_levels, READ_PRES | READ_TEMP | READ_PSAL, l.pres.get(),
                                         l.temp.get(), l.psal.get(), &failure) != 0)
        return failed_at(ExportStage::Levels, failure);
    if (now.quality != 0) {
        const QualityArrays* arrays = quality.hold_private(n_prof, n_levels, now.quality);
        if (arrays == nullptr) {
            note_failure(&failure, FailureCause::OutOfMemory);
            return failed_at(ExportStage::Quality, failure);
        }
        QualityArrays with_units = *arrays;
        JuldUnits juld_units;
        with_units.juld_units = &juld_units;
        if (read_quality_from(ncid, n_prof, n_levels, with_units, &failure) != 0 ||
            (arrays->juld != nullptr && julds_as_argo_days(arrays->juld, n_prof, juld_units, &failure) != 0))
            return failed_at(ExportStage::Quality, failure);
    }
    if (file.close_noting(&failure) != 0) {
        const ExportStage stage = last_stage(now);
        return stage == ExportStage::Load ? load_failed(LoadResult::Unreadable, failure) : failed_at(stage, failure);
    }
    return {};
}

ExportResult read_in_reader(const std::string& path, const ExportNeeds& needs, ProfileDataset& d,
                            QualityData& quality, bool& split) {
    ReadFailure failure;
    ReaderRequest request;
    request.operation = ReaderOperation::Export;
    if (path.size() >= READER_PATH_SIZE) {
        note_open_failure(&failure, path.c_str(), ENAMETOOLONG);  // as the open would fail
        return load_failed(LoadResult::OpenFailed, failure);
    }
    path.copy(request.path, path.size());

    ReaderProcess reader;
    ReaderReport report;
    // The reader's own failures (it died, timed out, broke the protocol) before the
    // headers are in fail the load as the viewer's load does; later, the stage they stop.
    auto next = [&](ExportStage stage, LoadResult load) {
        ExportResult result;
        if (!reader.next_report(report, failure)) {
            result = stage == ExportStage::Load ? load_failed(LoadResult::OpenFailed, failure) : failed_at(stage, failure);
        } else if (report.result != 0) {
            result = stage == ExportStage::Load ? load_failed(load, report.failure) : failed_at(stage, report.failure);
        }
        return result;
    };
    if (!reader.start(d.reader, -1, request, failure)) return load_failed(LoadResult::OpenFailed, failure);
    if (ExportResult r = next(ExportStage::Load, LoadResult::OpenFailed); r.failed != ExportStage::Done) return r;
    if (ExportResult r = next(ExportStage::Load, LoadResult::Unreadable); r.failed != ExportStage::Done) return r;
    const uint32_t n_prof = report.n_prof, n_levels = report.n_levels;
    if (ExportResult sizes = check_sizes(needs, n_prof, n_levels, failure); sizes.failed != ExportStage::Done)
        return sizes;

    set_sizes(d, path, n_prof, n_levels);
    split = reads_levels_side_by_side(needs, d, false);
    const ExportNeeds now = split ? ExportNeeds{} : needs;
    const ExportLayout layout = export_layout(n_prof, n_levels, now.quality);
    std::shared_ptr<SharedMemory> shared = SharedMemory::create("velmo-export");
    if (!shared || !shared->map(layout.size)) {
        note_failure(&failure, FailureCause::OutOfMemory);
        return load_failed(LoadResult::Unreadable, failure);
    }
    take_arrays(d, shared);
    if (now.quality != 0) quality.hold_shared(shared, layout.quality_at, layout.quality, now.quality);
    const ReaderGoOn go_on{READER_MAGIC, 1, n_prof, n_levels, now.levels ? LEVEL_ALL : 0, now.quality};
    if (!reader.send(go_on, shared->fd(), failure)) return load_failed(LoadResult::OpenFailed, failure);
    if (ExportResult r = next(ExportStage::Load, LoadResult::Unreadable); r.failed != ExportStage::Done) return r;
    // Units refused as the load here refuses them; the values are converted once the
    // reader has ended.
    const JuldUnits header_units = report.juld_units;
    if (julds_as_argo_days(nullptr, 0, header_units, &failure) != 0) return load_failed(LoadResult::Unreadable, failure);
    if (ExportResult r = next(ExportStage::Levels, LoadResult::Loaded); r.failed != ExportStage::Done) return r;
    if (ExportResult r = next(ExportStage::Quality, LoadResult::Loaded); r.failed != ExportStage::Done) return r;
    // Dates made and flags settled as the read in this process leaves them, once the
    // reader has ended, so that nothing it writes after its last report stays raw.
    reader.finish();
    if (dates_from_mapping(d, header_units, &failure) != 0) return load_failed(LoadResult::Unreadable, failure);
    if (now.quality != 0) settle_flags(quality.arrays(), n_prof, n_levels);
    const QualityArrays& q = quality.arrays();
    if (q.juld != nullptr && julds_as_argo_days(q.juld, n_prof, report.juld_units, &failure) != 0)
        return failed_at(ExportStage::Quality, failure);
    return {};
}

// The levels by three readers side by side, then the quality arrays.
ExportResult read_the_rest(const ExportNeeds& needs, ProfileDataset& d, QualityData& quality) {
    ReadFailure failure;
    if (read_dataset_levels(d, &failure) != 0) return failed_at(ExportStage::Levels, failure);
    if (needs.quality != 0 && quality.read(d.reader, d.path, d.n_prof, d.n_levels, needs.quality, &failure) != 0)
        return failed_at(ExportStage::Quality, failure);
    return {};
}

}  // namespace

ExportResult read_for_export(const std::string& path, const ExportNeeds& needs, ProfileDataset& dataset,
                             QualityData& quality) {
    ReadFailure failure;
    const Route route = route_for(path, &failure);
    if (route == Route::Refused) return load_failed(LoadResult::OpenFailed, failure);
    bool split = false;
    const ExportResult read = route == Route::InProcess ? read_in_process(path, needs, dataset, quality, split)
                                                        : read_in_reader(path, needs, dataset, quality, split);
    if (read.failed != ExportStage::Done || !split) return read;
    return read_the_rest(needs, dataset, quality);
}
