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

// The causes in the error boxes' details, one for each kind of failure; standard error
// keeps its English causes, for scripts. %1, %2 and %3 stand for the failure's fields
// (names, byte offsets, counts), put in by core/messages.h.
extern const char CAUSE_NO_SUCH_FILE_TEXT[];
extern const char CAUSE_NOT_REGULAR_FILE_TEXT[];
extern const char CAUSE_NO_PERMISSION_TEXT[];
extern const char CAUSE_NOT_NETCDF_TEXT[];
extern const char CAUSE_CUT_SHORT_TEXT[];     // at byte %1 of %2
extern const char CAUSE_CUT_SHORT_AT_TEXT[];  // at byte %1, the size unknown
extern const char CAUSE_DIMENSION_MISSING_TEXT[];
extern const char CAUSE_DIMENSION_CHANGED_TEXT[];  // %1 now %2, loaded as %3
extern const char CAUSE_VARIABLE_MISSING_TEXT[];
extern const char CAUSE_WRONG_TYPE_TEXT[];  // %1 of type %2
extern const char CAUSE_WRONG_SHAPE_TEXT[];
extern const char CAUSE_ATTRIBUTE_MISSING_TEXT[];
extern const char CAUSE_ATTRIBUTE_WRONG_TEXT[];
extern const char CAUSE_LIBRARY_ERROR_TEXT[];     // the library's own text %1
extern const char CAUSE_LIBRARY_ERROR_IN_TEXT[];  // reading %1, the library's text %2
extern const char CAUSE_OUT_OF_MEMORY_TEXT[];
extern const char CAUSE_LIBRARY_CRASHED_TEXT[];
extern const char CAUSE_READER_DIED_TEXT[];  // signal %1
extern const char CAUSE_READER_TIMED_OUT_TEXT[];  // %1 seconds
extern const char CAUSE_READER_CANCELLED_TEXT[];
extern const char CAUSE_READER_BROKEN_TEXT[];
extern const char CAUSE_HEADER_DAMAGED_TEXT[];
extern const char CAUSE_TOO_LARGE_TEXT[];  // %1 is %2, above %3
extern const char CAUSE_SANDBOX_STOPPED_TEXT[];
extern const char CAUSE_SANDBOX_STOPPED_UNNAMED_TEXT[];  // a stop without a report
extern const char CAUSE_SANDBOX_UNAVAILABLE_TEXT[];        // the part %1
extern const char CAUSE_SANDBOX_UNAVAILABLE_ERROR_TEXT[];  // the part %1, the error %2
extern const char CAUSE_MEMORY_LIMIT_TEXT[];  // %1 MiB
extern const char CAUSE_READER_NOT_STARTED_TEXT[];  // the program %1, the error %2
extern const char CAUSE_JULD_UNITS_UNREADABLE_TEXT[];  // the units %1
extern const char CAUSE_JULD_UNITS_TYPE_TEXT[];        // units of type %1
extern const char CAUSE_JULD_UNITS_NOT_TIME_TEXT[];    // the units %1
extern const char CAUSE_UNIT_DATABASE_MISSING_TEXT[];  // the units %1
extern const char CAUSE_UNKNOWN_TEXT[];
// A system error (errno) in the details: the common ones by name, any other as
// "%1 (%2)": its number and the system's own text.
struct ErrnoText {
    int number;
    const char* text;
};
extern const ErrnoText ERRNO_TEXTS[];
extern const unsigned ERRNO_TEXT_COUNT;
extern const char OTHER_ERRNO_TEXT[];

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
// The figure window: the 表示 menu's item and the window's caption of each figure kind,
// what the caption adds for the profile shown (": プロファイル 12"), and the window's
// text before any profile is chosen.
extern const char PROFILE_FIGURE_MENU_ITEM[];
extern const char PROFILE_FIGURE_CAPTION[];
extern const char TS_FIGURE_MENU_ITEM[];
extern const char TS_FIGURE_CAPTION[];
extern const char SECTION_FIGURE_MENU_ITEM[];
extern const char SECTION_FIGURE_CAPTION[];
extern const char MAP_FIGURE_MENU_ITEM[];
extern const char MAP_FIGURE_CAPTION[];
extern const char FIGURE_WINDOW_PROFILE[];
extern const char FIGURE_WINDOW_PROMPT[];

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
// Each column's word of it, for the heading of other variables shown (velmo --show).
extern const char PRES_HEADING[];
extern const char TEMP_HEADING[];
extern const char PSAL_HEADING[];

// The file dialog's type names that Qt's own Japanese translation lacks.
extern const char FOLDER_TYPE_NAME[];
extern const char DRIVE_TYPE_NAME[];
extern const char SHORTCUT_TYPE_NAME[];
extern const char UNKNOWN_TYPE_NAME[];

// The box that shows while a reader takes longer than a moment.
extern const char WAIT_BOX_CAPTION[];
extern const char WAIT_BOX_TEXT[];
extern const char CANCEL_BUTTON_CAPTION[];

// The labelled figures (figure/): the axes' names, each followed by its units in
// brackets, and the title's words. Pango sets them from their UTF-8 form.
extern const char FIGURE_PRESSURE_LABEL[];
extern const char FIGURE_TEMPERATURE_LABEL[];
extern const char FIGURE_SALINITY_LABEL[];
extern const char FIGURE_THETA_LABEL[];   // potential temperature, referenced to 0 dbar
extern const char FIGURE_SIGMA0_LABEL[];  // the isopycnals' name and unit
extern const char FIGURE_CYCLE_LABEL[];   // "サイクル 12"
extern const char FIGURE_ASCENDING[];     // DIRECTION A
extern const char FIGURE_DESCENDING[];    // DIRECTION D
extern const char FIGURE_MODE_REAL_TIME[];  // DATA_MODE R
extern const char FIGURE_MODE_ADJUSTED[];   // DATA_MODE A
extern const char FIGURE_MODE_DELAYED[];    // DATA_MODE D

// The map's warnings when it is drawn without land: the coastline file (%1) is missing,
// cannot be read, or is damaged (%2, what is wrong).
extern const char COAST_MISSING_TEXT[];
extern const char COAST_UNREADABLE_TEXT[];
extern const char COAST_DAMAGED_TEXT[];

// The section and the map (figure/): their titles (%1 the variable's label, the count of
// profiles), a span of dates, the marks and the axes across.
extern const char FIGURE_SECTION_TITLE[];
extern const char FIGURE_MAP_TITLE[];
extern const char FIGURE_PROFILE_COUNT[];
extern const char FIGURE_DATE_SPAN[];
extern const char FIGURE_SELECTED_PROFILE[];
extern const char FIGURE_FIRST_PROFILE[];
extern const char FIGURE_LAST_PROFILE[];
extern const char FIGURE_DATE_LABEL[];
extern const char FIGURE_PROFILE_NUMBER_LABEL[];
// The cause of a map that cannot be drawn: no profile has a position.
extern const char CAUSE_NO_POSITIONS_TEXT[];
extern const char TS_FIGURE_NEEDS_TEMP_PSAL_TEXT[];  // the figure window's T-S under --show
