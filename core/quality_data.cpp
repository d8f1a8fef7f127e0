/*
 * Holds the quality arrays in one block of memory, either a private mapping of this process or a
 * shared one that a reader writes. read sends a request through run_operation, which calls back
 * into a local class to place the arrays and to finish them. hold_private and hold_shared set up
 * the same state for a read made elsewhere. Each of the three releases the previous block first,
 * so pointers from arrays() last only until the next such call.
 */
#include "core/quality_data.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "client/operation_run.h"
#include "core/juld_conversion.h"

void QualityData::release() {
    // Only the private mapping is unmapped by hand; the shared one goes with its last shared_ptr.
    // Clearing arrays_ leaves no pointer into memory that is gone.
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
    // `shared` is held by value, so the mapping survives this release even when shared_ was its
    // only other owner.
    release();
    // The base is taken before the move below, which leaves `shared` null.
    arrays_ = quality_arrays(shared->base() + at, layout, wanted);
    shared_ = std::move(shared);
}

int QualityData::read(const ReaderSettings& settings, const std::string& path, uint32_t n_prof,
                      uint32_t n_levels, uint32_t wanted, ReadFailure* failure_out) {
    release();
    ReadFailure unused;
    ReadFailure& failure = failure_out != nullptr ? *failure_out : unused;
    if ((wanted & ~QUALITY_ALL) != 0) return note_failure(&failure, FailureCause::ReaderBroken), 1;
    ReaderRequest request;
    request.operation = ReaderOperation::Quality;
    request.n_prof = n_prof;
    request.n_levels = n_levels;
    request.variables = wanted;
    if (!set_request_path(request, path)) return note_open_failure(&failure, path.c_str(), ENAMETOOLONG), 1;

    // Private memory for a read in this process, memory the reader maps otherwise; either
    // way the pages cost nothing until they are written. JULD in Argo's days once read.
    class QualityCaller : public OperationCaller {
    public:
        explicit QualityCaller(QualityData& data, const ReaderRequest& r) : data_(data), r_(r) {}
        bool place(bool for_reader, bool, ReaderGoOn&, PassArrays& arrays, std::shared_ptr<SharedMemory>& shared,
                   ReadFailure& failure) override {
            const QualityLayout layout = quality_layout(r_.n_prof, r_.n_levels, r_.variables);
            char* base = nullptr;
            if (!for_reader) {
                void* mapped = ::mmap(nullptr, layout.size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                if (mapped != MAP_FAILED) {
                    // The mapping belongs to the object from here on, so release() unmaps it even
                    // when the read fails later.
                    data_.private_base_ = base = static_cast<char*>(mapped);
                    data_.private_size_ = layout.size;
                }
            } else {
                data_.shared_ = SharedMemory::create("velmo-quality");
                if (data_.shared_ && data_.shared_->map(layout.size)) base = data_.shared_->base();
                // Both sides hold a reference: the caller to hand the mapping to the reader, this
                // object to keep the arrays valid after the run.
                shared = data_.shared_;
            }
            if (base == nullptr) return note_failure(&failure, FailureCause::OutOfMemory), false;
            data_.arrays_ = quality_arrays(base, layout, r_.variables);
            arrays.quality = data_.arrays_;
            return true;
        }
        bool finish(const ReaderReport& last, ReadFailure& failure) override {
            // With no JULD array there is nothing to convert, and the read counts as finished.
            const QualityArrays& a = data_.arrays_;
            return a.juld == nullptr || julds_as_argo_days(a.juld, r_.n_prof, last.juld_units, &failure) == 0;
        }

    private:
        QualityData& data_;
        const ReaderRequest& r_;
    } caller(*this, request);
    // The file may have been replaced since it was loaded, by any kind of file.
    const RunResult run = run_operation(settings, request, caller);
    if (run.outcome == RunOutcome::Done) return 0;
    failure = run.failure;
    return 1;
}
