/*
 * Turns load results and recorded read failures into text for the error boxes and for one-line
 * messages on standard error. The limit and load-result texts come back in the encoding they are
 * stored in, and failure_line converts such a text to UTF-8 as it builds its line. The box causes
 * come out in UTF-8: plain texts are converted here, and those with fields go through with_fields.
 * A failure's numbers mean different things for different causes, so each case decides which
 * fields to show.
 */
#include "core/messages.h"

#include <cstring>
#include <string>

#include "text/encoding.h"
#include "text/texts.h"

namespace {

// "%s\n%s %d %s": what is wrong, then the limit itself.
std::string limit_text(const char* what, const char* limit_name, uint32_t limit) {
    return std::string(what) + "\n" + limit_name + " " + std::to_string(limit) + " " + NUMBER_SENTENCE_END;
}

}  // namespace

std::string too_many_profiles_text() {
    return limit_text(TOO_MANY_PROFILES_TEXT, PROFILE_LIMIT_LABEL, MAX_PROFILES);
}

std::string too_many_levels_text() {
    return limit_text(TOO_MANY_LEVELS_TEXT, LEVEL_LIMIT_LABEL, MAX_LEVELS);
}

// The texts are returned as stored, without the conversion to UTF-8 that box_cause_of makes, so a
// caller must not join the two unconverted. The limit texts hold a line break; the other texts are
// returned whole from their constants.
std::string load_result_text(LoadResult result) {
    switch (result) {
        case LoadResult::Loaded: return {};
        case LoadResult::OpenFailed: return OPEN_FAILED_TEXT;
        case LoadResult::Unreadable: return UNREADABLE_FILE_TEXT;
        case LoadResult::TooManyProfiles: return too_many_profiles_text();
        case LoadResult::TooManyLevels: return too_many_levels_text();
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}

// Only the box text is converted; the path and the cause are joined byte for byte, so the cause
// must already be UTF-8 for the line to be so.
std::string failure_line(const std::string& path, const char* cp932_text, const std::string& cause) {
    std::string text = cp932_to_utf8(cp932_text);
    // Working byte by byte is sound in UTF-8, where no byte of a multibyte character equals a line
    // break.
    for (char& c : text) {
        if (c == '\n') c = ' ';  // the limit boxes have two lines; a message is one
    }
    std::string line = path + ": " + text;
    if (!cause.empty()) line += " (" + cause + ")";
    return line;
}

std::string cause_of(const ReadFailure& failure) {
    return failure.cause == FailureCause::None ? std::string() : describe_failure(failure);
}

std::string box_cause_of_errno(int err) {
    if (err == 0) return cp932_to_utf8(CAUSE_UNKNOWN_TEXT);
    for (unsigned i = 0; i < ERRNO_TEXT_COUNT; ++i)
        if (ERRNO_TEXTS[i].number == err) return cp932_to_utf8(ERRNO_TEXTS[i].text);
    // An error without a text of its own still shows its number and the system's wording.
    return with_fields(OTHER_ERRNO_TEXT, {std::to_string(err), std::strerror(err)});
}

std::string box_cause_of(const ReadFailure& f) {
    // Bounded: a failure from a reader process may lack its terminator.
    const std::string name(f.name, ::strnlen(f.name, sizeof f.name));
    // What `at` holds depends on the cause: a netCDF type number for WrongType, an errno for
    // ReaderNotStarted, a plain number elsewhere. The cases that need a name for it pass f.at on
    // instead of this string.
    const std::string at = std::to_string(f.at), of = std::to_string(f.of);
    switch (f.cause) {
    case FailureCause::None: return {};
    case FailureCause::NoSuchFile: return cp932_to_utf8(CAUSE_NO_SUCH_FILE_TEXT);
    case FailureCause::NotRegularFile: return cp932_to_utf8(CAUSE_NOT_REGULAR_FILE_TEXT);
    case FailureCause::NoPermission: return cp932_to_utf8(CAUSE_NO_PERMISSION_TEXT);
    case FailureCause::NotNetcdf: return cp932_to_utf8(CAUSE_NOT_NETCDF_TEXT);
    case FailureCause::CutShort:
        // A total of 0 or less counts as not known: at 4096 with of 0 shows 4096 alone, while of
        // 8192 shows both.
        return f.of <= 0 ? with_fields(CAUSE_CUT_SHORT_AT_TEXT, {at}) : with_fields(CAUSE_CUT_SHORT_TEXT, {at, of});
    case FailureCause::DimensionMissing: return with_fields(CAUSE_DIMENSION_MISSING_TEXT, {name});
    case FailureCause::DimensionChanged: return with_fields(CAUSE_DIMENSION_CHANGED_TEXT, {name, at, of});
    case FailureCause::VariableMissing: return with_fields(CAUSE_VARIABLE_MISSING_TEXT, {name});
    case FailureCause::WrongType: return with_fields(CAUSE_WRONG_TYPE_TEXT, {name, nc_type_name(f.at)});
    case FailureCause::WrongShape: return with_fields(CAUSE_WRONG_SHAPE_TEXT, {name});
    case FailureCause::AttributeMissing: return with_fields(CAUSE_ATTRIBUTE_MISSING_TEXT, {name});
    case FailureCause::AttributeWrong: return with_fields(CAUSE_ATTRIBUTE_WRONG_TEXT, {name});
    case FailureCause::LibraryError:
        return name.empty() ? with_fields(CAUSE_LIBRARY_ERROR_TEXT, {nc_status_text(f.nc_status)})
                            : with_fields(CAUSE_LIBRARY_ERROR_IN_TEXT, {name, nc_status_text(f.nc_status)});
    case FailureCause::OutOfMemory: return cp932_to_utf8(CAUSE_OUT_OF_MEMORY_TEXT);
    case FailureCause::ReaderDied:
        // Zero selects the text without a number.
        return f.at == 0 ? cp932_to_utf8(CAUSE_LIBRARY_CRASHED_TEXT) : with_fields(CAUSE_READER_DIED_TEXT, {at});
    case FailureCause::ReaderTimedOut: return with_fields(CAUSE_READER_TIMED_OUT_TEXT, {at});
    case FailureCause::ReaderCancelled: return cp932_to_utf8(CAUSE_READER_CANCELLED_TEXT);
    case FailureCause::ReaderBroken: return cp932_to_utf8(CAUSE_READER_BROKEN_TEXT);
    case FailureCause::HeaderDamaged: return cp932_to_utf8(CAUSE_HEADER_DAMAGED_TEXT);
    case FailureCause::TooLarge: return with_fields(CAUSE_TOO_LARGE_TEXT, {name, at, of});
    case FailureCause::SandboxStopped:
        // Zero still counts as a number here: with no name, at 0 is shown as "0", and only a
        // negative value gives the unnamed text.
        if (name.empty() && f.at < 0) return cp932_to_utf8(CAUSE_SANDBOX_STOPPED_UNNAMED_TEXT);
        return with_fields(CAUSE_SANDBOX_STOPPED_TEXT, {name.empty() ? at : name});
    case FailureCause::SandboxUnavailable:
        // Only a positive value is taken as an errno; passing 0 on would add the unknown-cause
        // text to the message.
        return f.at > 0 ? with_fields(CAUSE_SANDBOX_UNAVAILABLE_ERROR_TEXT,
                                      {name, box_cause_of_errno(static_cast<int>(f.at))})
                        : with_fields(CAUSE_SANDBOX_UNAVAILABLE_TEXT, {name});
    case FailureCause::MemoryLimit: return with_fields(CAUSE_MEMORY_LIMIT_TEXT, {at});
    case FailureCause::ReaderNotStarted:
        return with_fields(CAUSE_READER_NOT_STARTED_TEXT, {name, box_cause_of_errno(static_cast<int>(f.at))});
    case FailureCause::JuldUnitsUnreadable:
        // The unit conversion records the attribute's type only when the units are not text, and 0
        // otherwise. A nonzero value therefore names the wrong type, and zero shows the units text
        // itself, already escaped and cut to fit.
        return f.at != 0 ? with_fields(CAUSE_JULD_UNITS_TYPE_TEXT, {nc_type_name(f.at)})
                         : with_fields(CAUSE_JULD_UNITS_UNREADABLE_TEXT, {name});
    case FailureCause::JuldUnitsNotTime: return with_fields(CAUSE_JULD_UNITS_NOT_TIME_TEXT, {name});
    case FailureCause::UnitDatabaseMissing: return with_fields(CAUSE_UNIT_DATABASE_MISSING_TEXT, {name});
    }
    // A cause number that matches no case gets the unknown text, unlike None, which gives an empty
    // string.
    return cp932_to_utf8(CAUSE_UNKNOWN_TEXT);
}
