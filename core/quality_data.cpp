#include "core/quality_data.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "core/juld_conversion.h"

void QualityData::release() {
    if (private_base_ != nullptr) ::munmap(private_base_, private_size_);
    private_base_ = nullptr;
    private_size_ = 0;
    shared_.reset();
    arrays_ = QualityArrays{};
}

const QualityArrays* QualityData::hold_private(uint32_t n_prof, uint32_t n_levels, uint32_t wanted) {
    release();
    const QualityLayout layout = quality_layout(n_prof, n_levels, wanted);
    void* mapped = ::mmap(nullptr, layout.size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    private_base_ = static_cast<char*>(mapped);
    private_size_ = layout.size;
    arrays_ = quality_arrays(private_base_, layout, wanted);
    return &arrays_;
}

void QualityData::hold_shared(std::shared_ptr<SharedMemory> shared, size_t at, const QualityLayout& layout,
                              uint32_t wanted) {
    release();
    arrays_ = quality_arrays(shared->base() + at, layout, wanted);
    shared_ = std::move(shared);
}

int QualityData::read(const ReaderSettings& settings, const std::string& path, uint32_t n_prof,
                      uint32_t n_levels, uint32_t wanted, ReadFailure* failure_out) {
    release();
    ReadFailure unused;
    ReadFailure& failure = failure_out != nullptr ? *failure_out : unused;
    if ((wanted & ~QUALITY_ALL) != 0) return note_failure(&failure, FailureCause::ReaderBroken), 1;
    if (path.size() >= READER_PATH_SIZE) return note_open_failure(&failure, path.c_str(), ENAMETOOLONG), 1;
    // The file may have been replaced since it was loaded, by any kind of file.
    const Route route = route_for(path, &failure);
    if (route == Route::Refused) return 1;
    const QualityLayout layout = quality_layout(n_prof, n_levels, wanted);
    // Private memory for a read in this process, memory the reader maps otherwise; either
    // way the pages cost nothing until they are written.
    char* base = nullptr;
    if (route == Route::InProcess) {
        void* mapped = ::mmap(nullptr, layout.size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped != MAP_FAILED) {
            private_base_ = base = static_cast<char*>(mapped);
            private_size_ = layout.size;
        }
    } else {
        shared_ = SharedMemory::create("velmo-quality");
        if (shared_ && shared_->map(layout.size)) base = shared_->base();
    }
    if (base == nullptr) return note_failure(&failure, FailureCause::OutOfMemory), 1;
    arrays_ = quality_arrays(base, layout, wanted);
    JuldUnits juld_units;
    if (route == Route::InProcess) {
        QualityArrays with_units = arrays_;
        with_units.juld_units = &juld_units;
        if (read_quality(path.c_str(), n_prof, n_levels, with_units, &failure) != 0) return 1;
    } else {
        ReaderRequest request;
        request.operation = ReaderOperation::Quality;
        request.n_prof = n_prof;
        request.n_levels = n_levels;
        request.variables = wanted;
        path.copy(request.path, path.size());
        ReaderReport report;
        if (!run_readers_together(settings, shared_->fd(), &request, 1, failure, &report)) return 1;
        // Flags as the read in this process leaves them, whatever the reader wrote; it has
        // ended by now, so they stay so.
        settle_flags(arrays_, n_prof, n_levels);
        juld_units = report.juld_units;
    }
    if (arrays_.juld != nullptr) return julds_as_argo_days(arrays_.juld, n_prof, juld_units, &failure);
    return 0;
}
