// Compiled with the CP932 execution character set (text/CMakeLists.txt): each literal
// here is stored as the CP932 bytes the viewer shows.
#include "text/texts.h"

#include <cerrno>

// Holds the viewer's fixed wording as constant byte arrays; texts.h declares them extern, and
// without that include each const array would stay private to this file. Nothing here runs: other
// code names a text and shows it whole, joins it with numbers and other pieces, or fills in its
// %1, %2 and %3. Leading and closing blanks, line feeds and placeholder numbers are therefore part
// of what that code relies on. System errors are the one group kept as a table, with its own
// count.
const char ERROR_CAPTION[] = "Velmo: エラー";
const char OPEN_FAILED_TEXT[] = "ファイルを開けませんでした";
const char UNREADABLE_FILE_TEXT[] = "そのファイルは, このアプリケーションでは読めません";
const char READ_FAILED_TEXT[] = "データの読み出しに失敗しました";
const char NO_SUCH_DATA_TEXT[] = "そのようなデータはありません";
const char WRITE_FAILED_TEXT[] = "書き込めませんでした";
const char DATA_FILE_TARGET_TEXT[] = "開いているデータファイルには保存できません";
const char WINDOW_FAILED_TEXT[] = "ウィンドウを作成できませんでした";

const char CAUSE_NO_SUCH_FILE_TEXT[] = "ファイルがありません";
const char CAUSE_NOT_REGULAR_FILE_TEXT[] = "通常のファイルではありません";
const char CAUSE_NO_PERMISSION_TEXT[] = "読み出しが許可されていません";
const char CAUSE_NOT_NETCDF_TEXT[] = "netCDF ファイルではありません";
// A second byte in CP932 is 0x40 or above, so the byte of "%" (0x25) is never half of a Japanese
// character, and a bytewise search finds only real placeholders. With 1024 and 4096 the text says
// that a file of 4096 bytes breaks off at byte 1024.
const char CAUSE_CUT_SHORT_TEXT[] = "ファイルが %1 バイト目で途切れています (全体は %2 バイト)";
const char CAUSE_CUT_SHORT_AT_TEXT[] = "ファイルが %1 バイト目で途切れています";
const char CAUSE_DIMENSION_MISSING_TEXT[] = "次元 %1 がありません";
// Swapping %2 and %3 would still give a sentence that reads well but is wrong: 120 now and 100
// when loaded must come in the order name, 120, 100.
const char CAUSE_DIMENSION_CHANGED_TEXT[] = "次元 %1 が %2 になっています (読み込んだときは %3)";
const char CAUSE_VARIABLE_MISSING_TEXT[] = "変数 %1 がありません";
const char CAUSE_WRONG_TYPE_TEXT[] = "変数 %1 の型が %2 です";
const char CAUSE_WRONG_SHAPE_TEXT[] = "変数 %1 の形が違います";
const char CAUSE_ATTRIBUTE_MISSING_TEXT[] = "属性 %1 がありません";
const char CAUSE_ATTRIBUTE_WRONG_TEXT[] = "属性 %1 が空か, 数値ではありません";
const char CAUSE_LIBRARY_ERROR_TEXT[] = "netCDF ライブラリのエラーです (%1)";
const char CAUSE_LIBRARY_ERROR_IN_TEXT[] = "%1 の読み出しで netCDF ライブラリのエラーが起きました (%2)";
const char CAUSE_OUT_OF_MEMORY_TEXT[] = "メモリが足りません";
const char CAUSE_LIBRARY_CRASHED_TEXT[] = "netCDF ライブラリが読み出し中に異常終了しました";
const char CAUSE_READER_DIED_TEXT[] = "読み出しプロセスが異常終了しました (シグナル %1)";
const char CAUSE_READER_TIMED_OUT_TEXT[] = "読み出しプロセスが %1 秒以内に終わりませんでした";
const char CAUSE_READER_CANCELLED_TEXT[] = "取り消されました";
const char CAUSE_READER_BROKEN_TEXT[] = "読み出しプロセスが通信の手順に従いませんでした";
const char CAUSE_HEADER_DAMAGED_TEXT[] = "netCDF のヘッダが壊れています";
const char CAUSE_TOO_LARGE_TEXT[] = "次元 %1 が %2 で, 上限の %3 を超えています";
const char CAUSE_SANDBOX_STOPPED_TEXT[] = "サンドボックスが読み出しプロセスをシステムコール %1 で止めました";
const char CAUSE_SANDBOX_STOPPED_UNNAMED_TEXT[] = "サンドボックスが読み出しプロセスを止めました";
const char CAUSE_SANDBOX_UNAVAILABLE_TEXT[] = "読み出しプロセスがサンドボックス (%1) を用意できませんでした";
const char CAUSE_SANDBOX_UNAVAILABLE_ERROR_TEXT[] =
    "読み出しプロセスがサンドボックス (%1) を用意できませんでした: %2";
const char CAUSE_MEMORY_LIMIT_TEXT[] = "読み出しプロセスがメモリの上限 %1 MiB に達しました";
const char CAUSE_READER_NOT_STARTED_TEXT[] = "読み出しプロセス %1 を起動できませんでした: %2";
const char CAUSE_JULD_UNITS_UNREADABLE_TEXT[] = "JULD の単位 \"%1\" を読めません";
const char CAUSE_JULD_UNITS_TYPE_TEXT[] = "JULD の単位が %1 型で, 読めません";
const char CAUSE_JULD_UNITS_NOT_TIME_TEXT[] = "JULD の単位 \"%1\" は, ある日時からの日, 時, 分, 秒ではありません";
const char CAUSE_UNIT_DATABASE_MISSING_TEXT[] = "JULD の単位 \"%1\" を読むための単位データベース (udunits2) がありません";
const char CAUSE_UNKNOWN_TEXT[] = "原因はわかりません";

// The entries are in no numeric order and no closing entry marks the end, so a search has to
// compare each number and stop at ERRNO_TEXT_COUNT. Macros are used rather than digits because
// errno values differ between systems.
const ErrnoText ERRNO_TEXTS[] = {
    {ENOENT, "そのようなファイルやフォルダーはありません"},
    {EACCES, "許可がありません"},
    {EPERM, "操作が許可されていません"},
    {ENOSPC, "デバイスに空きがありません"},
    {EDQUOT, "ディスクの使用量の上限を超えました"},
    {EROFS, "読み出し専用のファイルシステムです"},
    {EISDIR, "フォルダーです"},
    {ENOTDIR, "フォルダーではありません"},
    {EEXIST, "既に存在します"},
    {ENAMETOOLONG, "ファイル名が長すぎます"},
    {ELOOP, "シンボリックリンクの段数が多すぎます"},
    {EFBIG, "ファイルが大きすぎます"},
    {EIO, "入出力エラーです"},
    {ENOMEM, "メモリが足りません"},
    {EMFILE, "開いているファイルが多すぎます"},
    {ENFILE, "システム全体で開いているファイルが多すぎます"},
    {EBUSY, "使用中です"},
    {ETXTBSY, "実行中のファイルです"},
    {ENXIO, "そのようなデバイスやアドレスはありません"},
    {EINVAL, "引数が正しくありません"},
};
// sizeof needs the array's bound, which the initializer above supplies; the header declares the
// array without one, so other files must use this count. With 16-byte entries it is 320 / 16 = 20,
// and it follows when an entry is added.
const unsigned ERRNO_TEXT_COUNT = sizeof ERRNO_TEXTS / sizeof ERRNO_TEXTS[0];
const char OTHER_ERRNO_TEXT[] = "システムのエラー %1 (%2)";

const char TOO_MANY_PROFILES_TEXT[] = "プロファイルの数が多すぎます";
const char PROFILE_LIMIT_LABEL[] = "プロファイル数の上限は";
const char TOO_MANY_LEVELS_TEXT[] = "観測層の数が多すぎます";
const char LEVEL_LIMIT_LABEL[] = "観測層数の上限は";
const char NUMBER_SENTENCE_END[] = "です";

const char FILE_NAME_LABEL[] = "ファイル名:";
const char PROFILE_COUNT_LABEL[] = "プロファイル数は";
const char OPEN_QUESTION[] = "このファイルを開きますか?";
const char FILE_EXAMINED_CAPTION[] = "Velmo: ファイルを調べました";

const char OPEN_DIALOG_TITLE[] = "Velmo: 開くファイルを選んでください";
const char SAVE_DIALOG_TITLE[] = "Velmo: 名前をつけて保存";
const char NETCDF_FILTER_LABEL[] = "NetCDF (*.nc)";
const char CSV_FILTER_LABEL[] = "CSV (*.csv)";
const char ALL_FILES_FILTER_LABEL[] = "All files (*.*)";

const char LIST_SAVE_CAPTION[] = "Velmo: プロファイル一覧の保存";
const char LIST_SAVE_WHAT[] = "プロファイル一覧をファイルに保存します。";
const char LIST_SAVE_HOW[] =
    "各プロファイルのプロファイル番号、WMO番号、年月日、緯度、経度の値を指定したファイルにCSV形式で書き出します。";
const char PROFILE_SAVE_CAPTION[] = "Velmo: プロファイルの保存";
const char PROFILE_SAVE_WHAT[] = "今表示しているプロファイルの水温・塩分データをファイルに保存します。";
const char PROFILE_SAVE_HOW[] = "各観測層の圧力、水温、塩分の値を指定したファイルにCSV形式で書き出します。";
const char SAVE_AS_IS_WARNING[] = "欠損値や異常値があってもそのまま書き出しますので注意してください。";

const char ABOUT_TEXT[] = "Velmo 簡易版 2008/12/25";
const char ABOUT_CAPTION[] = "ヴァージョン情報";
const char QUIT_QUESTION[] =
    "本当にメインウィンドウを閉じてアプリケーションを終了しますか?\n"
    "他のファイルを開く場合は, ここで終了して, 再度アプリケーションを開始してください\n";
const char QUIT_CAPTION[] = "Velmo: アプリケーションの終了";

// CP932 has no en dash; its wave dash is the range mark Japanese text uses.
const char MAIN_WINDOW_TITLE[] = "Velmo: メインウィンドウ: プロファイル一覧と水温・塩分データ";
const char ADJUSTED_SHOWN[] = "調整値";
const char QC_KEPT_SHOWN[] = "QC ";
const char PRESSURE_AUTO_SHOWN[] = "圧力 自動";
// Goes before the number, with the unit after it: "0～", "1000" and " dbar" give "0～1000 dbar", the
// blank coming from the unit.
const char PRESSURE_RANGE_START[] = "0～";
const char PRESSURE_UNIT[] = " dbar";

const char FILE_MENU[] = "ファイル(&F)";
const char SAVE_LIST_MENU_ITEM[] = "プロファイル一覧を保存(&S)";
const char SAVE_PROFILE_MENU_ITEM[] = "プロファイルを保存(&P)";
const char QUIT_MENU_ITEM[] = "終了(&X)";
// The second byte of 表 in CP932 is 0x5C, the code of a backslash, so code that walks these bytes
// must step over whole characters.
const char VIEW_MENU[] = "表示(&V)";
const char LIST_MODE_MENU_ITEM[] = "WMO番号/年月日(&L)";
const char PLOT_MODE_MENU_ITEM[] = "鉛直分布/T-Sダイヤグラム(&G)";
const char HELP_MENU[] = "ヘルプ(&H)";
const char ABOUT_MENU_ITEM[] = "ヴァージョン情報(&V)";
const char PROFILE_FIGURE_MENU_ITEM[] = "プロファイル図(&P)";
const char PROFILE_FIGURE_CAPTION[] = "Velmo: プロファイル図";
const char TS_FIGURE_MENU_ITEM[] = "T-S図(&T)";
const char TS_FIGURE_CAPTION[] = "Velmo: T-S図";
const char SECTION_FIGURE_MENU_ITEM[] = "断面図(&S)";
const char SECTION_FIGURE_CAPTION[] = "Velmo: 断面図";
const char MAP_FIGURE_MENU_ITEM[] = "地図(&M)";
const char MAP_FIGURE_CAPTION[] = "Velmo: 地図";
// Goes between a window's caption and a number: "Velmo: 地図" becomes "Velmo: 地図: プロファイル 12".
const char FIGURE_WINDOW_PROFILE[] = ": プロファイル ";
const char FIGURE_WINDOW_PROMPT[] = "一覧からプロファイルを選ぶと, ここに図が表示されます";

const char QUIT_BUTTON_CAPTION[] = "終了";
const char SAVE_BUTTON_CAPTION[] = "保存";
const char MODE_BUTTON_CAPTION[] = "表示";
const char PAGE_BACK_CAPTION[] = "<<";
const char STEP_BACK_CAPTION[] = "<";
const char STEP_FORWARD_CAPTION[] = ">";
const char PAGE_FORWARD_CAPTION[] = ">>";
const char SELECT_BUTTON_CAPTION[] = " ";

const char LIST_PROMPT[] = "プロファイルを選んでください";
// The columns are padded by hand, counting two cells for each Japanese character. Here 緯度 starts
// after 5 + 3 + 4 + 1 = 13 cells, in the date heading after 4 + 6 + 3 = 13, and both headings are
// 29 cells long, so the positions line up in either mode.
const char WMO_LIST_HEADING[] = "     WMO番号 緯度    経度    ";
const char DATE_LIST_HEADING[] = "    年月日   緯度    経度    ";
// The three words start at cells 0, 7 and 14 of 20. The single words below carry no padding, so a
// heading built from them has to add it.
const char LEVEL_HEADING[] = "圧力   水温   塩分  ";
const char PRES_HEADING[] = "圧力";
const char TEMP_HEADING[] = "水温";
const char PSAL_HEADING[] = "塩分";

const char FOLDER_TYPE_NAME[] = "フォルダー";
const char DRIVE_TYPE_NAME[] = "ドライブ";
const char SHORTCUT_TYPE_NAME[] = "ショートカット";
const char UNKNOWN_TYPE_NAME[] = "不明";

const char WAIT_BOX_CAPTION[] = "Velmo: 読み込み中";
const char WAIT_BOX_TEXT[] = "読み込んでいます…";
const char CANCEL_BUTTON_CAPTION[] = "キャンセル";

const char FIGURE_PRESSURE_LABEL[] = "圧力";
const char FIGURE_TEMPERATURE_LABEL[] = "水温";
const char FIGURE_SALINITY_LABEL[] = "塩分";
const char FIGURE_THETA_LABEL[] = "ポテンシャル水温";
const char FIGURE_SIGMA0_LABEL[] = "σ0 (kg/m3)";
const char FIGURE_CYCLE_LABEL[] = "サイクル";
const char FIGURE_ASCENDING[] = "上昇";
const char FIGURE_DESCENDING[] = "下降";
const char FIGURE_MODE_REAL_TIME[] = "リアルタイム";
const char FIGURE_MODE_ADJUSTED[] = "調整済み";
const char FIGURE_MODE_DELAYED[] = "遅延モード";

// This warning and the next two say that drawing goes on without land, so they fit only where the
// map is still drawn.
const char COAST_MISSING_TEXT[] = "海岸線のファイル %1 がありません。陸地なしで描きます (gmt-gshhg-low を入れてください)";
const char COAST_UNREADABLE_TEXT[] = "海岸線のファイル %1 を読めません。陸地なしで描きます (%2)";
const char COAST_DAMAGED_TEXT[] = "海岸線のファイル %1 が壊れています。陸地なしで描きます (%2)";

const char FIGURE_SECTION_TITLE[] = "%1 の断面";
const char FIGURE_MAP_TITLE[] = "%1 プロファイルの位置";
// Word order alone tells a count from a number: "12 プロファイル" is twelve profiles, while
// FIGURE_SELECTED_PROFILE gives "プロファイル 12", the profile numbered twelve.
const char FIGURE_PROFILE_COUNT[] = "%1 プロファイル";
const char FIGURE_DATE_SPAN[] = "%1 ～ %2";
const char FIGURE_SELECTED_PROFILE[] = "プロファイル %1";
const char FIGURE_FIRST_PROFILE[] = "最初";
const char FIGURE_LAST_PROFILE[] = "最後";
const char FIGURE_DATE_LABEL[] = "日付 (UTC)";
const char FIGURE_PROFILE_NUMBER_LABEL[] = "プロファイル番号";
const char CAUSE_NO_POSITIONS_TEXT[] = "どのプロファイルにも位置 (LATITUDE, LONGITUDE) がありません";
const char TS_FIGURE_NEEDS_TEMP_PSAL_TEXT[] = "T-S図は水温 (TEMP) と塩分 (PSAL) を表示しているときに描かれます";
