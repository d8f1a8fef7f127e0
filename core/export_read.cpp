#include "core/export_read.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "argo/level_reader.h"
#include "argo/quality_reader.h"

#include "client/operation_run.h"
#include "client/shared_memory.h"
#include "core/juld_conversion.h"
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
    return needs.quality != 0                               ? ExportStage::Quality
           : needs.levels || (needs.named && !needs.named->names.empty()) ? ExportStage::Levels
                                                                          : ExportStage::Load;
}

// Level arrays large enough for the viewer's split read (ranges of profiles, on readers or threads) are read so
// after the one-open read, and the quality arrays after those, in the order of the
// viewer's passes: the readers' opens cost less than a serial read of that much.
bool reads_levels_side_by_side(const ExportNeeds& needs, const ProfileDataset& d, bool in_process) {
    return needs.levels && level_read_parts(d, in_process) > 1;
}

ExportStage stage_of(ReaderPass pass) {
    return pass == ReaderPass::Levels ? ExportStage::Levels : pass == ReaderPass::Quality ? ExportStage::Quality
                                                                                         : ExportStage::Load;
}

// The export's passes on one open of the file: the sizes, within the limits and the
// caller's check; the header table; the levels and the quality arrays asked for.
class ExportCaller : public OperationCaller {
public:
    ExportCaller(const std::string& path, const ExportNeeds& needs, ProfileDataset& d, QualityData& quality)
        : path_(path), needs_(needs), d_(d), quality_(quality), fill_(d) {}

    bool on_report(const ReaderReport& r, ReadFailure& failure) override {
        if (r.result != 0) {
            const ExportStage stage = stage_of(r.pass);
            if (stage == ExportStage::Load) {
                result = load_failed(r.pass == ReaderPass::Probe ? LoadResult::OpenFailed : LoadResult::Unreadable,
                                     r.failure);
            } else if (stage == ExportStage::Quality && now_.quality == 0 && in_process_) {
                // Only the close failed; here it counts under the last stage the read makes.
                const ExportStage last = last_stage(now_);
                result = last == ExportStage::Load ? load_failed(LoadResult::Unreadable, r.failure)
                                                   : failed_at(last, r.failure);
            } else {
                result = failed_at(stage, r.failure);
            }
            return false;
        }
        if (r.pass == ReaderPass::Dimensions) {
            if (LoadResult limits = fill_.check_limits(r.n_prof, r.n_levels, failure); limits != LoadResult::Loaded) {
                result = load_failed(limits, failure);
                return false;
            }
            if (needs_.accept && !needs_.accept(r.n_prof)) {
                result = failed_at(ExportStage::NotAccepted, failure);
                return false;
            }
            fill_.set_sizes(path_, r.n_prof, r.n_levels, r.chunk_profiles);
        } else if (r.pass == ReaderPass::Headers) {
            // Units refused as the load refuses them, before the levels are read; the
            // values are converted once nothing writes them any more.
            header_units_ = r.juld_units;
        } else if (r.pass == ReaderPass::Levels && named_count() != 0) {
            // Bits beyond the variables named say nothing.
            needs_.named->doubles = r.named_doubles & ((uint32_t{1} << named_count()) - 1);
            if (julds_as_argo_days(nullptr, 0, header_units_, &failure) != 0) {
                result = load_failed(LoadResult::Unreadable, failure);
                return false;
            }
        }
        return true;
    }

    bool place(bool for_reader, bool in_process, ReaderGoOn& go_on, PassArrays& arrays,
               std::shared_ptr<SharedMemory>& shared, ReadFailure& failure) override {
        in_process_ = in_process;
        const uint32_t n_prof = d_.n_prof, n_levels = d_.n_levels;
        split = reads_levels_side_by_side(needs_, d_, in_process);
        now_ = split ? ExportNeeds{} : needs_;
        const uint32_t named = named_count(), partners = named != 0 ? needs_.named->partners : 0;
        const ExportLayout layout = export_layout(n_prof, n_levels, now_.quality, named, partners);
        if (for_reader) {
            shared = SharedMemory::create("velmo-export");
            if (!shared || !shared->map(layout.size)) {
                note_failure(&failure, FailureCause::OutOfMemory);
                result = load_failed(LoadResult::Unreadable, failure);
                return false;
            }
        }
        if (!fill_.take_arrays(shared, arrays, failure)) {
            result = load_failed(LoadResult::Unreadable, failure);
            return false;
        }
        if (now_.quality != 0) {
            if (shared) {
                quality_.hold_shared(shared, layout.quality_at, layout.quality, now_.quality);
            } else if (quality_.hold_private(n_prof, n_levels, now_.quality) == nullptr) {
                note_failure(&failure, FailureCause::OutOfMemory);
                result = failed_at(ExportStage::Quality, failure);
                return false;
            }
            arrays.quality = quality_.arrays();
        }
        go_on = {READER_MAGIC, 1, n_prof, n_levels, now_.levels ? ALL_LEVEL_VARIABLES : 0, now_.quality};
        if (named != 0 && !place_named(shared, layout, arrays, go_on, failure)) return false;
        return true;
    }

    // Dates made as the read in this process leaves them, once nothing writes them; the
    // named flags settled as the quality flags are.
    bool finish(const ReaderReport& last, ReadFailure& failure) override {
        for (uint32_t k = 0; k < named_count(); ++k)
            for (char* flags : {needs_.named->qc[k], needs_.named->adjusted_qc[k]})
                if (flags != nullptr) as_flag_bytes(flags, size_t{d_.n_prof} * d_.n_levels);
        if (named_count() != 0 && needs_.named->modes != nullptr)
            as_mode_bytes(needs_.named->modes, size_t{d_.n_prof} * named_count());
        if (fill_.make_dates(header_units_, failure) != 0) {
            result = load_failed(LoadResult::Unreadable, failure);
            return false;
        }
        const QualityArrays& q = quality_.arrays();
        if (q.juld != nullptr && julds_as_argo_days(q.juld, d_.n_prof, last.juld_units, &failure) != 0) {
            result = failed_at(ExportStage::Quality, failure);
            return false;
        }
        return true;
    }

    ExportResult result;
    bool split = false;

private:
    uint32_t named_count() const {
        return needs_.named == nullptr ? 0 : static_cast<uint32_t>(std::min<size_t>(needs_.named->names.size(), NAMED_MOST));
    }

    // The named variables' arrays, in the reader's mapping or this process's memory, and
    // their names in the go-on.
    bool place_named(const std::shared_ptr<SharedMemory>& shared, const ExportLayout& layout, PassArrays& arrays,
                     ReaderGoOn& go_on, ReadFailure& failure) {
        NamedLevels& n = *needs_.named;
        const uint32_t count = named_count();
        char* base = nullptr;
        if (shared) {
            n.shared = shared;
            base = shared->base() + layout.named_at;
        } else {
            n.own.reset(new (std::nothrow) char[std::max<size_t>(layout.named.size, 1)]);
            if (!n.own) {
                note_failure(&failure, FailureCause::OutOfMemory);
                result = failed_at(ExportStage::Levels, failure);
                return false;
            }
            base = n.own.get();
        }
        place_named_arrays(arrays, base, layout.named, count, n.partners);
        n.values.assign(arrays.named_values, arrays.named_values + count);
        n.adjusted.assign(arrays.named_adjusted, arrays.named_adjusted + count);
        n.qc.assign(arrays.named_qc, arrays.named_qc + count);
        n.adjusted_qc.assign(arrays.named_adjusted_qc, arrays.named_adjusted_qc + count);
        n.modes = arrays.named_modes;
        go_on.named_count = count;
        go_on.named_partners = n.partners;
        for (uint32_t k = 0; k < count; ++k) n.names[k].copy(go_on.named[k], NAMED_NAME_SIZE - 1);
        return true;
    }

    const std::string& path_;
    const ExportNeeds& needs_;
    ProfileDataset& d_;
    QualityData& quality_;
    DatasetFill fill_;
    ExportNeeds now_;
    bool in_process_ = false;
    JuldUnits header_units_;
};

// The levels by readers side by side, each a range of profiles, then the quality arrays.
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
    ReaderRequest request;
    request.operation = ReaderOperation::Export;
    if (!set_request_path(request, path)) {
        note_open_failure(&failure, path.c_str(), ENAMETOOLONG);  // as the open would fail
        return load_failed(LoadResult::OpenFailed, failure);
    }
    ExportCaller read(path, needs, dataset, quality);
    const RunResult run = run_operation(dataset.reader, request, read);
    switch (run.outcome) {
        case RunOutcome::Done: break;
        case RunOutcome::Refused: return load_failed(LoadResult::OpenFailed, run.failure);
        // The reader's own failures (it died, timed out, broke the protocol) before the
        // headers are in fail the load as the viewer's load does; later, the stage they stop.
        case RunOutcome::ReaderFailed: {
            const ExportStage stage = stage_of(run.pass);
            return stage == ExportStage::Load ? load_failed(LoadResult::OpenFailed, run.failure)
                                              : failed_at(stage, run.failure);
        }
        case RunOutcome::PassFailed:
        case RunOutcome::Stopped: return read.result;
    }
    if (!read.split) return {};
    return read_the_rest(needs, dataset, quality);
}

void merge_named_quality(NamedLevels& named, bool adjusted, QcFlagSet kept, uint32_t n_levels, uint32_t first,
                         uint32_t last) {
    const size_t count = named.values.size();
    for (size_t k = 0; k < count; ++k) {
        // The adjusted values and flags written over the raw ones, which the rows then read.
        double* values = named.values[k];
        char* flags = k < named.qc.size() ? named.qc[k] : nullptr;
        for (size_t p = first; p <= last; ++p) {
            const size_t base = p * n_levels;
            if (adjusted && named.modes != nullptr && k < named.adjusted.size() && named.adjusted[k] != nullptr &&
                is_adjusted_mode(named.modes[p * count + k])) {
                std::memcpy(values + base, named.adjusted[k] + base, n_levels * sizeof(double));
                if (flags != nullptr && named.adjusted_qc[k] != nullptr)
                    std::memcpy(flags + base, named.adjusted_qc[k] + base, n_levels);
            }
            if (kept == 0 || flags == nullptr) continue;
            for (size_t i = base; i < base + n_levels; ++i)
                if (!keeps_flag(kept, flags[i])) values[i] = MISSING_VALUE;
        }
    }
}
