#pragma once
// The error texts of loading and browsing, as CP932 byte strings. Internal linkage: each
// file keeps its own copy, so no file built with another charset can replace them.

#include <string>

#include "core/dataset.h"

constexpr char ERROR_CAPTION[] = "Velmo: エラー";
constexpr char OPEN_FAILED_TEXT[] = "ファイルを開けませんでした";
constexpr char UNREADABLE_FILE_TEXT[] = "そのファイルは, このアプリケーションでは読めません";
constexpr char READ_FAILED_TEXT[] = "データの読み出しに失敗しました";
constexpr char NO_SUCH_DATA_TEXT[] = "そのようなデータはありません";
constexpr char WRITE_FAILED_TEXT[] = "書き込めませんでした";
// A save may not replace the open data file: the viewer still reads its levels from it.
constexpr char DATA_FILE_TARGET_TEXT[] = "開いているデータファイルには保存できません";

std::string too_many_profiles_text();  // names the limit 9999, never the file's size
std::string too_many_levels_text();    // names the limit 1999

// The box text for a load result other than Loaded; empty for Loaded.
std::string load_result_text(LoadResult result);

// One line for standard error, in UTF-8: "PATH: <box text> (<cause>)", without the
// parentheses when the cause is empty.
std::string failure_line(const std::string& path, const char* cp932_text, const std::string& cause);
// The cause of a failure as that line gives it; empty when none was recorded.
std::string cause_of(const ReadFailure& failure);
