/*
 * Checks the wording of read failures in two languages: box_cause_of gives the Japanese text for
 * the details, cause_of the English text for standard error. A table builds one ReadFailure per
 * row and compares both texts with it, and a bit mask then proves that no cause was left out.
 * Further tests cover names that could upset the filling in of fields, and system error numbers,
 * whose Japanese texts are stored as CP932 and compared after conversion to UTF-8.
 */
#include "core/messages.h"

#include <gtest/gtest.h>

#include <netcdf.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "text/encoding.h"
#include "text/texts.h"

namespace {

// Builds a failure through note_failure, with unused fields left at null or zero. What `at`
// carries depends on the cause: a byte offset for CutShort, a netCDF type for WrongType, a signal
// for ReaderDied, seconds for ReaderTimedOut, MiB for MemoryLimit, and an errno in `of` for the
// sandbox and start failures, where `at` is the errno itself.
ReadFailure failure_of(FailureCause cause, const char* name = nullptr, int64_t at = 0, int64_t of = 0,
                       int32_t nc_status = 0) {
    ReadFailure failure;
    note_failure(&failure, cause, name, at, of, nc_status);
    return failure;
}

// Each cause in the details in Japanese, with its fields; standard error keeps English.
TEST(BoxCause, EachCauseInJapaneseWithItsFields) {
    // The library's own message is taken at run time, so the rows hold whatever wording the linked
    // netCDF uses.
    const std::string library = nc_strerror(NC_EHDFERR);
    struct Row {
        ReadFailure failure;
        // Both texts are compared whole. Where a system error is part of the cause, the Japanese
        // side has its own wording for it while the English side carries strerror's.
        std::string detail, line_cause;
    } rows[] = {
        {failure_of(FailureCause::None), "", ""},
        {failure_of(FailureCause::NoSuchFile), "ファイルがありません", "no such file"},
        {failure_of(FailureCause::NotRegularFile), "通常のファイルではありません", "not a regular file"},
        {failure_of(FailureCause::NoPermission), "読み出しが許可されていません", "permission denied"},
        {failure_of(FailureCause::NotNetcdf), "netCDF ファイルではありません", "not a netCDF file"},
        {failure_of(FailureCause::CutShort, nullptr, 600000, 1205894),
         "ファイルが 600000 バイト目で途切れています (全体は 1205894 バイト)", "cut short at byte 600000 of 1205894"},
        {failure_of(FailureCause::CutShort, nullptr, 512), "ファイルが 512 バイト目で途切れています",
         "cut short at byte 512"},
        {failure_of(FailureCause::DimensionMissing, "N_PROF"), "次元 N_PROF がありません", "no N_PROF dimension"},
        {failure_of(FailureCause::DimensionChanged, "N_LEVELS", 80, 70),
         "次元 N_LEVELS が 80 になっています (読み込んだときは 70)", "N_LEVELS is now 80, was 70 when loaded"},
        {failure_of(FailureCause::VariableMissing, "PSAL"), "変数 PSAL がありません", "PSAL missing"},
        {failure_of(FailureCause::WrongType, "JULD", NC_CHAR), "変数 JULD の型が char です", "JULD of type char"},
        {failure_of(FailureCause::WrongShape, "PRES"), "変数 PRES の形が違います", "PRES has the wrong shape"},
        {failure_of(FailureCause::AttributeMissing, "TEMP:scale_factor"), "属性 TEMP:scale_factor がありません",
         "TEMP:scale_factor missing"},
        {failure_of(FailureCause::AttributeWrong, "PSAL:add_offset"), "属性 PSAL:add_offset が空か, 数値ではありません",
         "PSAL:add_offset is empty or not a number"},
        {failure_of(FailureCause::LibraryError, nullptr, 0, 0, NC_EHDFERR),
         "netCDF ライブラリのエラーです (" + library + ")", library},
        {failure_of(FailureCause::LibraryError, "TEMP", 0, 0, NC_EHDFERR),
         "TEMP の読み出しで netCDF ライブラリのエラーが起きました (" + library + ")", "TEMP: " + library},
        {failure_of(FailureCause::OutOfMemory), "メモリが足りません", "out of memory"},
        {failure_of(FailureCause::ReaderDied), "netCDF ライブラリが読み出し中に異常終了しました",
         "the netCDF library crashed reading it"},
        {failure_of(FailureCause::ReaderDied, nullptr, 11), "読み出しプロセスが異常終了しました (シグナル 11)",
         "the reader process died (signal 11)"},
        {failure_of(FailureCause::ReaderTimedOut, nullptr, 42), "読み出しプロセスが 42 秒以内に終わりませんでした",
         "the reader process did not finish within 42 s"},
        {failure_of(FailureCause::ReaderCancelled), "取り消されました", "cancelled"},
        {failure_of(FailureCause::ReaderBroken), "読み出しプロセスが通信の手順に従いませんでした",
         "the reader process broke its protocol"},
        {failure_of(FailureCause::HeaderDamaged), "netCDF のヘッダが壊れています", "damaged netCDF header"},
        {failure_of(FailureCause::TooLarge, "N_PROF", 10000, 9999), "次元 N_PROF が 10000 で, 上限の 9999 を超えています",
         "N_PROF is 10000, above the limit 9999"},
        {failure_of(FailureCause::SandboxStopped, "execve", 59),
         "サンドボックスが読み出しプロセスをシステムコール execve で止めました",
         "the sandbox stopped the reader at system call execve"},
        {failure_of(FailureCause::SandboxStopped, nullptr, 59),
         "サンドボックスが読み出しプロセスをシステムコール 59 で止めました",
         "the sandbox stopped the reader at system call 59"},
        {failure_of(FailureCause::SandboxStopped, nullptr, -1), "サンドボックスが読み出しプロセスを止めました",
         "the sandbox stopped the reader"},
        {failure_of(FailureCause::JuldUnitsUnreadable, "julian days"), "JULD の単位 \"julian days\" を読めません",
         "JULD units \"julian days\" cannot be read"},
        {failure_of(FailureCause::JuldUnitsUnreadable, nullptr, NC_INT), "JULD の単位が int 型で, 読めません",
         "JULD units of type int cannot be read"},
        {failure_of(FailureCause::JuldUnitsNotTime, "meters"),
         "JULD の単位 \"meters\" は, ある日時からの日, 時, 分, 秒ではありません",
         "JULD units \"meters\" are not days, hours, minutes or seconds since a date"},
        {failure_of(FailureCause::UnitDatabaseMissing, "hours since 2000-01-01"),
         "JULD の単位 \"hours since 2000-01-01\" を読むための単位データベース (udunits2) がありません",
         "no unit database (udunits2) to read JULD units \"hours since 2000-01-01\" with"},
        {failure_of(FailureCause::SandboxUnavailable, "seccomp"),
         "読み出しプロセスがサンドボックス (seccomp) を用意できませんでした",
         "the reader could not set up its sandbox (seccomp)"},
        {failure_of(FailureCause::SandboxUnavailable, "landlock", EPERM),
         "読み出しプロセスがサンドボックス (landlock) を用意できませんでした: 操作が許可されていません",
         std::string("the reader could not set up its sandbox (landlock: ") + std::strerror(EPERM) + ")"},
        {failure_of(FailureCause::MemoryLimit, nullptr, 1024), "読み出しプロセスがメモリの上限 1024 MiB に達しました",
         "the reader process reached its memory limit of 1024 MiB"},
        {failure_of(FailureCause::ReaderNotStarted, "/opt/velmo-reader", ENOENT),
         "読み出しプロセス /opt/velmo-reader を起動できませんでした: そのようなファイルやフォルダーはありません",
         std::string("cannot start the reader /opt/velmo-reader: ") + std::strerror(ENOENT)},
    };
    int covered = 0;
    for (const Row& r : rows) {
        // Names the row in a failure message, since both comparisons sit in one loop.
        SCOPED_TRACE(r.line_cause);
        EXPECT_EQ(box_cause_of(r.failure), r.detail);
        EXPECT_EQ(cause_of(r.failure), r.line_cause);
        // One bit per cause, so several rows of the same cause, such as the three of
        // SandboxStopped, count once.
        covered |= 1 << static_cast<int>(r.failure.cause);
    }
    // If the last enumerator had the value 2, the expected mask would be (1 << 3) - 1, which is 7,
    // with bits 0 to 2 set. The mask ends at UnitDatabaseMissing, so the check relies on that
    // being the highest value; a row for a higher cause would set a bit outside it and fail.
    EXPECT_EQ(covered, (1 << (static_cast<int>(FailureCause::UnitDatabaseMissing) + 1)) - 1) << "every cause has a row";
}

// A name that holds a field mark or bytes of its own is put in as it is, once.
TEST(BoxCause, FieldsArePutInOnceAndAsTheyAre) {
    // The name looks like the marks of the fields that follow it. Filling the marks in one after
    // another over the finished text would turn the name into N_54; it has to stay N_%2%3.
    EXPECT_EQ(box_cause_of(failure_of(FailureCause::DimensionChanged, "N_%2%3", 5, 4)),
              "次元 N_%2%3 が 5 になっています (読み込んだときは 4)");
    // The name is already UTF-8 and has to come through without a conversion of its own.
    EXPECT_EQ(box_cause_of(failure_of(FailureCause::VariableMissing, "水温")), "変数 水温 がありません");
    // A failure from a reader process may come without its terminator.
    ReadFailure unterminated = failure_of(FailureCause::VariableMissing);
    // Overwrites the whole array, terminator included, so the text can be right only if reading
    // the name stops at the array's size.
    std::memset(unterminated.name, 'A', sizeof unterminated.name);
    EXPECT_EQ(box_cause_of(unterminated), "変数 " + std::string(sizeof unterminated.name, 'A') + " がありません");
}

TEST(BoxCause, SystemErrorsByNameOrByNumberAndTheSystemsText) {
    EXPECT_EQ(box_cause_of_errno(ENOSPC), "デバイスに空きがありません");
    EXPECT_EQ(box_cause_of_errno(EACCES), "許可がありません");
    EXPECT_EQ(box_cause_of_errno(EISDIR), "フォルダーです");
    // Zero means that no error number was recorded, so no system text is shown for it.
    EXPECT_EQ(box_cause_of_errno(0), "原因はわかりません");
    // An error without a Japanese text falls back to its number and the system's own message.
    EXPECT_EQ(box_cause_of_errno(EXDEV), "システムのエラー " + std::to_string(EXDEV) + " (" + std::strerror(EXDEV) + ")");
    // Each named error once, and in Japanese.
    for (unsigned i = 0; i < ERRNO_TEXT_COUNT; ++i) {
        // Compares each entry with those before it, which covers every pair once.
        for (unsigned j = 0; j < i; ++j) EXPECT_NE(ERRNO_TEXTS[i].number, ERRNO_TEXTS[j].number) << i;
        const std::string text = cp932_to_utf8(ERRNO_TEXTS[i].text);
        // Converting there and back has to give the same bytes, which a text that is not valid
        // CP932 would not do.
        EXPECT_EQ(utf8_to_cp932(text), ERRNO_TEXTS[i].text);
        // 0xE3 is the first byte of hiragana and katakana in UTF-8. The common kanji begin with
        // other bytes, so a text of kanji alone would not pass.
        EXPECT_NE(text.find("\xE3"), std::string::npos) << text;  // kana
    }
}

}  // namespace
