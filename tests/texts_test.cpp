#include "text/texts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "tests/test_text.h"
#include "text/encoding.h"

namespace {

// Only texts.cpp is compiled to CP932, so its literals alone are CP932 bytes: the
// wave dash of the ranges, the ellipsis of the wait box and the full stop of the save
// warnings among them. The literals of this file are UTF-8.
TEST(Texts, AreCp932Bytes) {
    EXPECT_EQ(hex(QC_KEPT_SHOWN), "51 43 20");
    EXPECT_EQ(hex(PRESSURE_RANGE_START), "30 81 60");
    EXPECT_EQ(hex(WAIT_BOX_TEXT), "93 C7 82 DD 8D 9E 82 F1 82 C5 82 A2 82 DC 82 B7 81 63");
    EXPECT_EQ(hex(LIST_SAVE_WHAT),
              "83 76 83 8D 83 74 83 40 83 43 83 8B 88 EA 97 97 82 F0 83 74 83 40 83 43 83 8B "
              "82 C9 95 DB 91 B6 82 B5 82 DC 82 B7 81 42");
    EXPECT_EQ(cp932_to_utf8(WAIT_BOX_CAPTION), "Velmo: 読み込み中");
    EXPECT_EQ(cp932_to_utf8(LEVEL_HEADING), "圧力   水温   塩分  ");
}

// Qt shows a text through its UTF-8 form, and the tests name texts by it: each text
// must go there and back whole, with no byte that CP932 does not decode.
TEST(Texts, EveryTextGoesToUtf8AndBackUnchanged) {
    for (const char* text :
         {ERROR_CAPTION, OPEN_FAILED_TEXT, UNREADABLE_FILE_TEXT, READ_FAILED_TEXT,
          NO_SUCH_DATA_TEXT, WRITE_FAILED_TEXT, DATA_FILE_TARGET_TEXT, WINDOW_FAILED_TEXT,
          TOO_MANY_PROFILES_TEXT, PROFILE_LIMIT_LABEL, TOO_MANY_LEVELS_TEXT, LEVEL_LIMIT_LABEL,
          NUMBER_SENTENCE_END, FILE_NAME_LABEL, PROFILE_COUNT_LABEL, OPEN_QUESTION,
          FILE_EXAMINED_CAPTION, OPEN_DIALOG_TITLE, SAVE_DIALOG_TITLE, NETCDF_FILTER_LABEL,
          CSV_FILTER_LABEL, ALL_FILES_FILTER_LABEL, LIST_SAVE_CAPTION, LIST_SAVE_WHAT,
          LIST_SAVE_HOW, PROFILE_SAVE_CAPTION, PROFILE_SAVE_WHAT, PROFILE_SAVE_HOW,
          SAVE_AS_IS_WARNING, ABOUT_TEXT, ABOUT_CAPTION, QUIT_QUESTION, QUIT_CAPTION,
          MAIN_WINDOW_TITLE, ADJUSTED_SHOWN, QC_KEPT_SHOWN, PRESSURE_AUTO_SHOWN,
          PRESSURE_RANGE_START, PRESSURE_UNIT, FILE_MENU, SAVE_LIST_MENU_ITEM,
          SAVE_PROFILE_MENU_ITEM, QUIT_MENU_ITEM, VIEW_MENU, LIST_MODE_MENU_ITEM,
          PLOT_MODE_MENU_ITEM, HELP_MENU, ABOUT_MENU_ITEM, QUIT_BUTTON_CAPTION,
          SAVE_BUTTON_CAPTION, MODE_BUTTON_CAPTION, PAGE_BACK_CAPTION, STEP_BACK_CAPTION,
          STEP_FORWARD_CAPTION, PAGE_FORWARD_CAPTION, SELECT_BUTTON_CAPTION, LIST_PROMPT,
          WMO_LIST_HEADING, DATE_LIST_HEADING, LEVEL_HEADING, WAIT_BOX_CAPTION, WAIT_BOX_TEXT,
          CANCEL_BUTTON_CAPTION}) {
        const std::string utf8 = cp932_to_utf8(text);
        EXPECT_FALSE(utf8.empty()) << hex(text);
        EXPECT_EQ(utf8_to_cp932(utf8), text) << utf8;
    }
}

}  // namespace
