#include "ui/menu.h"

const std::vector<MenuDropDown>& main_menu() {
    static const std::vector<MenuDropDown> menu = {
        {"ファイル(&F)",
         {{"プロファイル一覧を保存(&S)", ID_MENU_SAVE_LIST},
          {"プロファイルを保存(&P)", ID_MENU_SAVE_PROFILE},
          {"終了(&X)", ID_MENU_QUIT}}},
        {"表示(&V)",
         {{"WMO番号/年月日(&L)", ID_MENU_LIST_MODE},
          {"鉛直分布/T-Sダイヤグラム(&G)", ID_MENU_PLOT_MODE}}},
        {"ヘルプ(&H)", {{"ヴァージョン情報(&V)", ID_MENU_ABOUT}}},
    };
    return menu;
}
