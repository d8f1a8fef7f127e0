#include "core/quality_data.h"

#include "core/dataset.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

void QualityData::release() {
    if (base_ != nullptr) ::munmap(base_, size_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    base_ = nullptr;
    size_ = 0;
    arrays_ = QualityArrays{};
}

int QualityData::read(const ReaderSettings& settings, const std::string& path, uint32_t n_prof,
                      uint32_t n_levels, uint32_t wanted, ReadFailure* failure_out) {
    release();
    ReadFailure unused;
    ReadFailure& failure = failure_out != nullptr ? *failure_out : unused;
    if ((wanted & ~QUALITY_ALL) != 0) return note_failure(&failure, FailureCause::ReaderBroken), 1;
    if (path.size() >= READER_PATH_SIZE) return note_open_failure(&failure, path.c_str(), ENAMETOOLONG), 1;
    // The file may have been replaced since it was loaded, by any kind of file.
    if (!is_regular_or_missing(path, &failure)) return 1;
    const bool here = is_whole_classic_file(path);
    const QualityLayout layout = quality_layout(n_prof, n_levels, wanted);
    // Private memory for a read in this process, a memfd that the reader maps otherwise;
    // either way the pages cost nothing until they are written.
    void* base = MAP_FAILED;
    if (here) {
        base = ::mmap(nullptr, layout.size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    } else {
        fd_ = ::memfd_create("velmo-quality", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (fd_ >= 0 && size_and_seal(fd_, layout.size))
            base = ::mmap(nullptr, layout.size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    }
    if (base == MAP_FAILED) return note_failure(&failure, FailureCause::OutOfMemory), 1;
    base_ = base;
    size_ = layout.size;
    arrays_ = quality_arrays(static_cast<char*>(base_), layout, wanted);
    if (here) {
        return read_quality(path.c_str(), n_prof, n_levels, arrays_.level, arrays_.position_qc,
                            arrays_.juld_qc, &failure);
    }
    ReaderRequest request;
    request.operation = ReaderOperation::Quality;
    request.n_prof = n_prof;
    request.n_levels = n_levels;
    request.variables = wanted;
    path.copy(request.path, path.size());
    if (!run_readers_together(settings, fd_, &request, 1, ReaderPass::Quality, failure)) return 1;
    // Flags as the read in this process leaves them, whatever the reader wrote.
    const size_t values = size_t{n_prof} * n_levels;
    for (char* flags : {arrays_.level.pres_qc, arrays_.level.temp_qc, arrays_.level.psal_qc,
                        arrays_.level.pres_adjusted_qc, arrays_.level.temp_adjusted_qc,
                        arrays_.level.psal_adjusted_qc})
        if (flags != nullptr) as_flag_bytes(flags, values);
    for (char* flags : {arrays_.position_qc, arrays_.juld_qc})
        if (flags != nullptr) as_flag_bytes(flags, n_prof);
    return 0;
}
