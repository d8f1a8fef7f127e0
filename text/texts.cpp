// Compiled with the CP932 execution character set (text/CMakeLists.txt): each literal
// here is stored as the CP932 bytes the viewer shows.
#include "text/texts.h"

const char ERROR_CAPTION[] = "Velmo: エラー";
const char OPEN_FAILED_TEXT[] = "ファイルを開けませんでした";
const char UNREADABLE_FILE_TEXT[] = "そのファイルは, このアプリケーションでは読めません";
const char READ_FAILED_TEXT[] = "データの読み出しに失敗しました";
const char NO_SUCH_DATA_TEXT[] = "そのようなデータはありません";
const char WRITE_FAILED_TEXT[] = "書き込めませんでした";
const char DATA_FILE_TARGET_TEXT[] = "開いているデータファイルには保存できません";
const char WINDOW_FAILED_TEXT[] = "ウィンドウを作成できませんでした";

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
const char PRESSURE_RANGE_START[] = "0～";
const char PRESSURE_UNIT[] = " dbar";

const char FILE_MENU[] = "ファイル(&F)";
const char SAVE_LIST_MENU_ITEM[] = "プロファイル一覧を保存(&S)";
const char SAVE_PROFILE_MENU_ITEM[] = "プロファイルを保存(&P)";
const char QUIT_MENU_ITEM[] = "終了(&X)";
const char VIEW_MENU[] = "表示(&V)";
const char LIST_MODE_MENU_ITEM[] = "WMO番号/年月日(&L)";
const char PLOT_MODE_MENU_ITEM[] = "鉛直分布/T-Sダイヤグラム(&G)";
const char HELP_MENU[] = "ヘルプ(&H)";
const char ABOUT_MENU_ITEM[] = "ヴァージョン情報(&V)";

const char QUIT_BUTTON_CAPTION[] = "終了";
const char SAVE_BUTTON_CAPTION[] = "保存";
const char MODE_BUTTON_CAPTION[] = "表示";
const char PAGE_BACK_CAPTION[] = "<<";
const char STEP_BACK_CAPTION[] = "<";
const char STEP_FORWARD_CAPTION[] = ">";
const char PAGE_FORWARD_CAPTION[] = ">>";
const char SELECT_BUTTON_CAPTION[] = " ";

const char LIST_PROMPT[] = "プロファイルを選んでください";
const char WMO_LIST_HEADING[] = "     WMO番号 緯度    経度    ";
const char DATE_LIST_HEADING[] = "    年月日   緯度    経度    ";
const char LEVEL_HEADING[] = "圧力   水温   塩分  ";

const char WAIT_BOX_CAPTION[] = "Velmo: 読み込み中";
const char WAIT_BOX_TEXT[] = "読み込んでいます…";
const char CANCEL_BUTTON_CAPTION[] = "キャンセル";
