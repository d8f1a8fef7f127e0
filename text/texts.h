#pragma once
// Every text the viewer shows, as CP932 bytes: boxes, captions, dialog titles, menu
// items, buttons, pane headings, the wait box, and the words of the texts that carry a
// number (the function that puts the number in keeps the layout). texts.cpp is the one
// file compiled with the CP932 execution character set; every other file is UTF-8 and
// names a text here.

// The error boxes, whose caption is ERROR_CAPTION; velmo-csv and the PNG export give
// the same texts on standard error, in UTF-8.
extern const char ERROR_CAPTION[];
extern const char OPEN_FAILED_TEXT[];
extern const char UNREADABLE_FILE_TEXT[];
extern const char READ_FAILED_TEXT[];
extern const char NO_SUCH_DATA_TEXT[];
extern const char WRITE_FAILED_TEXT[];
// A save may not replace the open data file: the viewer still reads its levels from it.
extern const char DATA_FILE_TARGET_TEXT[];
extern const char WINDOW_FAILED_TEXT[];

// "<what>\n<limit label> N です", for a file beyond the viewer's limits.
extern const char TOO_MANY_PROFILES_TEXT[];
extern const char PROFILE_LIMIT_LABEL[];
extern const char TOO_MANY_LEVELS_TEXT[];
extern const char LEVEL_LIMIT_LABEL[];
// Ends a sentence that names a number: "<label> N です".
extern const char NUMBER_SENTENCE_END[];

// The confirmation box: "ファイル名: PATH\nプロファイル数は N です\n", then the question.
extern const char FILE_NAME_LABEL[];
extern const char PROFILE_COUNT_LABEL[];
extern const char OPEN_QUESTION[];
extern const char FILE_EXAMINED_CAPTION[];

// The file dialogs' titles and the labels of their filters.
extern const char OPEN_DIALOG_TITLE[];
extern const char SAVE_DIALOG_TITLE[];
extern const char NETCDF_FILTER_LABEL[];
extern const char CSV_FILTER_LABEL[];
extern const char ALL_FILES_FILTER_LABEL[];

// The warning before a save: "<what>\n\n<how>\n" and SAVE_AS_IS_WARNING.
extern const char LIST_SAVE_CAPTION[];
extern const char LIST_SAVE_WHAT[];
extern const char LIST_SAVE_HOW[];
extern const char PROFILE_SAVE_CAPTION[];
extern const char PROFILE_SAVE_WHAT[];
extern const char PROFILE_SAVE_HOW[];
extern const char SAVE_AS_IS_WARNING[];

extern const char ABOUT_TEXT[];
extern const char ABOUT_CAPTION[];
extern const char QUIT_QUESTION[];
extern const char QUIT_CAPTION[];

// The main window's caption, and what it adds in brackets for the options in force:
// "QC <flags kept>" for --qc ("QC 1,2,5,8"), "0～<N> dbar" for a fixed pressure axis
// other than the default.
extern const char MAIN_WINDOW_TITLE[];
extern const char ADJUSTED_SHOWN[];
extern const char QC_KEPT_SHOWN[];
extern const char PRESSURE_AUTO_SHOWN[];
extern const char PRESSURE_RANGE_START[];
extern const char PRESSURE_UNIT[];

// The menu bar; "&" marks the mnemonic.
extern const char FILE_MENU[];
extern const char SAVE_LIST_MENU_ITEM[];
extern const char SAVE_PROFILE_MENU_ITEM[];
extern const char QUIT_MENU_ITEM[];
extern const char VIEW_MENU[];
extern const char LIST_MODE_MENU_ITEM[];
extern const char PLOT_MODE_MENU_ITEM[];
extern const char HELP_MENU[];
extern const char ABOUT_MENU_ITEM[];

// The buttons of the main window.
extern const char QUIT_BUTTON_CAPTION[];
extern const char SAVE_BUTTON_CAPTION[];
extern const char MODE_BUTTON_CAPTION[];
extern const char PAGE_BACK_CAPTION[];
extern const char STEP_BACK_CAPTION[];
extern const char STEP_FORWARD_CAPTION[];
extern const char PAGE_FORWARD_CAPTION[];
extern const char SELECT_BUTTON_CAPTION[];

// The pane headings: the prompt above the list's heading of either mode, and the
// levels' heading.
extern const char LIST_PROMPT[];
extern const char WMO_LIST_HEADING[];
extern const char DATE_LIST_HEADING[];
extern const char LEVEL_HEADING[];

// The box that shows while a reader takes longer than a moment.
extern const char WAIT_BOX_CAPTION[];
extern const char WAIT_BOX_TEXT[];
extern const char CANCEL_BUTTON_CAPTION[];
