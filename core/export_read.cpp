#include "core/export_read.h"

#include <cerrno>

#include "argo/header_reader.h"
#include "argo/level_reader.h"
#include "argo/nc_file.h"
#include "argo/probe.h"
#include "argo/quality_reader.h"
#include "core/reader_client.h"
#include "core/shared_memory.h"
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

// A whole classic file, just checked by route_for: opened once, without the check again.
ExportResult read_in_process(const std::string& path, const ExportNeeds& needs, ProfileDataset& d,
                             QualityData& quality) {
    ReadFailure failure;
    int ncid = -1;
    if (open_unchecked(path.c_str(), ncid, &failure) != 0) return load_failed(LoadResult::OpenFailed, failure);
    OpenFile file(ncid);
    uint32_t n_prof = 0, n_levels = 0;
    if (read_sizes(ncid, n_prof, n_levels, &failure) != 0) return load_failed(LoadResult::Unreadable, failure);
    if (ExportResult sizes = check_sizes(needs, n_prof, n_levels, failure); sizes.failed != ExportStage::Done)
        return sizes;

    set_sizes(d, path, n_prof, n_levels);
    if (!take_arrays(d, nullptr)) {
        note_failure(&failure, FailureCause::OutOfMemory);
        return load_failed(LoadResult::Unreadable, failure);
    }
    ProfileTable& t = d.profiles;
    if (read_headers_from(ncid, n_prof, t.year.get(), t.month.get(), t.day.get(), t.platform.get(), t.latitude.get(),
                          t.longitude.get(), &failure) != 0)
        return load_failed(LoadResult::Unreadable, failure);
    LevelArrays& l = d.levels;
    if (needs.levels && read_levels_from(ncid, n_prof, n_levels, READ_PRES | READ_TEMP | READ_PSAL, l.pres.get(),
                                         l.temp.get(), l.psal.get(), &failure) != 0)
        return failed_at(ExportStage::Levels, failure);
    if (needs.quality != 0) {
        const QualityArrays* arrays = quality.hold_private(n_prof, n_levels, needs.quality);
        if (arrays == nullptr) {
            note_failure(&failure, FailureCause::OutOfMemory);
            return failed_at(ExportStage::Quality, failure);
        }
        if (read_quality_from(ncid, n_prof, n_levels, *arrays, &failure) != 0)
            return failed_at(ExportStage::Quality, failure);
    }
    if (file.close_noting(&failure) != 0) {
        const ExportStage stage = last_stage(needs);
        return stage == ExportStage::Load ? load_failed(LoadResult::Unreadable, failure) : failed_at(stage, failure);
    }
    return {};
}

ExportResult read_in_reader(const std::string& path, const ExportNeeds& needs, ProfileDataset& d,
                            QualityData& quality) {
    ReadFailure failure;
    ReaderRequest request;
    request.operation = ReaderOperation::Export;
    request.variables = needs.levels ? LEVEL_ALL : 0;
    request.quality = needs.quality;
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

    const ExportLayout layout = export_layout(n_prof, n_levels, needs.quality);
    std::shared_ptr<SharedMemory> shared = SharedMemory::create("velmo-export");
    if (!shared || !shared->map(layout.size)) {
        note_failure(&failure, FailureCause::OutOfMemory);
        return load_failed(LoadResult::Unreadable, failure);
    }
    set_sizes(d, path, n_prof, n_levels);
    take_arrays(d, shared);
    if (needs.quality != 0) quality.hold_shared(shared, layout.quality_at, layout.quality, needs.quality);
    const ReaderGoOn go_on{READER_MAGIC, 1, n_prof, n_levels};
    if (!reader.send(go_on, shared->fd(), failure)) return load_failed(LoadResult::OpenFailed, failure);
    if (ExportResult r = next(ExportStage::Load, LoadResult::Unreadable); r.failed != ExportStage::Done) return r;
    if (ExportResult r = next(ExportStage::Levels, LoadResult::Loaded); r.failed != ExportStage::Done) return r;
    if (ExportResult r = next(ExportStage::Quality, LoadResult::Loaded); r.failed != ExportStage::Done) return r;
    // Flags as the read in this process leaves them, whatever the reader wrote.
    if (needs.quality != 0) settle_flags(quality.arrays(), n_prof, n_levels);
    return {};
}

}  // namespace

ExportResult read_for_export(const std::string& path, const ExportNeeds& needs, ProfileDataset& dataset,
                             QualityData& quality) {
    ReadFailure failure;
    switch (route_for(path, &failure)) {
        case Route::Refused: return load_failed(LoadResult::OpenFailed, failure);
        case Route::InProcess: return read_in_process(path, needs, dataset, quality);
        case Route::Reader: break;
    }
    return read_in_reader(path, needs, dataset, quality);
}
