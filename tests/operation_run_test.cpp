/*
 * Runs a Quality operation over small generated NetCDF files and checks what the caller gets back.
 * The recording caller supplies the memory for the values in place, notes each pass in on_report
 * and copies the values out in finish. The fixture file and the request are built separately but
 * must agree on 3 profiles and 2 levels, because the caller sizes its arrays from the request
 * alone.
 */
#include "client/operation_run.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <vector>

#include "tests/nc_fixture.h"
#include "tests/reader_processes.h"

namespace {

// Records what run_operation shows its caller, and takes DATA_MODE and CYCLE_NUMBER
// once nothing can write them.
class RecordingCaller : public OperationCaller {
public:
    explicit RecordingCaller(const ReaderRequest& request) : request_(request) {}

    // A failed pass is recorded too, before the nonzero result turns into false; the cases without
    // cycle numbers rely on this when they still expect one Quality pass.
    bool on_report(const ReaderReport& report, ReadFailure&) override {
        passes.push_back(report.pass);
        results.push_back(report.result);
        return report.result == 0;
    }

    // Both branches lay out the same block of layout.size bytes and differ only in who owns it:
    // the shared mapping handed back through `shared`, or own_, a member so that the bytes outlive
    // this call.
    bool place(bool for_reader, bool, ReaderGoOn&, PassArrays& arrays, std::shared_ptr<SharedMemory>& shared,
               ReadFailure& failure) override {
        const QualityLayout layout = quality_layout(request_.n_prof, request_.n_levels, request_.variables);
        char* base = nullptr;
        if (for_reader) {
            shared = SharedMemory::create("velmo-test");
            if (!shared || !shared->map(layout.size)) return note_failure(&failure, FailureCause::OutOfMemory), false;
            base = shared->base();
        } else {
            own_.assign(layout.size, '\0');
            base = own_.data();
        }
        arrays.quality = quality_arrays(base, layout, request_.variables);
        // Only the address is kept, so the PassArrays object and the memory behind it must still
        // be there when finish runs.
        arrays_ = &arrays;
        placed_in_reader = for_reader;
        return true;
    }

    // Needs an earlier successful place, since arrays_ is null until then. DATA_MODE is taken as
    // one character per profile with its length given, so no terminator is needed: 3 profiles give
    // "RAD".
    bool finish(const ReaderReport&, ReadFailure&) override {
        const QualityArrays& q = arrays_->quality;
        data_mode.assign(q.level.data_mode, request_.n_prof);
        cycles.assign(q.cycle_number, q.cycle_number + request_.n_prof);
        return true;
    }

    std::vector<ReaderPass> passes;
    std::vector<int> results;
    std::string data_mode;
    std::vector<int32_t> cycles;
    bool placed_in_reader = false;

private:
    ReaderRequest request_;
    std::vector<char> own_;
    const PassArrays* arrays_ = nullptr;
};

ReaderRequest quality_request(const std::string& path) {
    ReaderRequest request;
    request.operation = ReaderOperation::Quality;
    request.n_prof = 3;
    request.n_levels = 2;
    // Both variables are asked for, so a file without CYCLE_NUMBER fails the pass.
    request.variables = quality_bit(QSLOT_DATA_MODE) | quality_bit(QSLOT_CYCLE_NUMBER);
    EXPECT_TRUE(set_request_path(request, path));
    return request;
}

// Without `with_cycles` the file lacks only CYCLE_NUMBER; otherwise its three profiles carry 7, 8
// and 9.
std::string write_quality_file(NcFixture& f, const std::string& name, NcFormat format, bool with_cycles) {
    ArgoContents contents;
    contents.n_prof = 3;
    contents.n_levels = 2;
    add_argo(f, contents);
    add_quality_flags(f);
    if (with_cycles) f.var("CYCLE_NUMBER", NC_INT, {"N_PROF"}, std::vector<int>{7, 8, 9});
    return f.write(name, format);
}

}  // namespace

// The caller sees the same reports and the same values whichever route reads the file:
// a whole classic file here, a netCDF-4 file in a reader; a failed pass is the same
// failure on both.
TEST(OperationRun, BothRoutesShowTheCallerTheSameOperation) {
    struct Case {
        const char* name;
        NcFormat format;
        bool in_reader;
        bool with_cycles;
    } cases[] = {
        {"classic.nc", NcFormat::Classic, false, true},
        {"netcdf4.nc", NcFormat::Netcdf4, true, true},
        {"classic_no_cycles.nc", NcFormat::Classic, false, false},
        {"netcdf4_no_cycles.nc", NcFormat::Netcdf4, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NcFixture f;
        const std::string path = write_quality_file(f, c.name, c.format, c.with_cycles);
        RecordingCaller caller(quality_request(path));
        const RunResult run = run_operation(ReaderSettings{}, quality_request(path), caller);
        EXPECT_EQ(caller.placed_in_reader, c.in_reader);
        // Also guards the check above: placed_in_reader starts out false, so false alone would not
        // show that a pass ran.
        ASSERT_EQ(caller.passes, std::vector<ReaderPass>{ReaderPass::Quality});
        if (c.with_cycles) {
            EXPECT_EQ(run.outcome, RunOutcome::Done) << describe_failure(run.failure);
            EXPECT_EQ(caller.data_mode, "RAD");
            EXPECT_EQ(caller.cycles, (std::vector<int32_t>{7, 8, 9}));
        } else {
            EXPECT_EQ(run.outcome, RunOutcome::PassFailed);
            EXPECT_EQ(run.pass, ReaderPass::Quality);
            EXPECT_EQ(describe_failure(run.failure), "CYCLE_NUMBER missing");
            EXPECT_TRUE(caller.data_mode.empty()) << "finish runs only after a whole operation";
        }
    }
    // Checked after all four files, so a reader left behind by a failed pass would show up as
    // well.
    EXPECT_TRUE(running_readers().empty());
}

// What is not a regular file reaches no pass and no reader.
TEST(OperationRun, AFolderIsRefusedBeforeAnyPass) {
    NcFixture f;
    const std::string folder = f.path("folder");
    std::filesystem::create_directory(folder);
    RecordingCaller caller(quality_request(folder));
    const RunResult run = run_operation(ReaderSettings{}, quality_request(folder), caller);
    EXPECT_EQ(run.outcome, RunOutcome::Refused);
    EXPECT_EQ(run.failure.cause, FailureCause::NotRegularFile);
    EXPECT_TRUE(caller.passes.empty());
}
