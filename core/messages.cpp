/*
 * Turns load results and read failures into text. The two limit texts are built around the limit's
 * number, and load_result_text picks the box text for a result. For standard error, failure_line
 * joins the path, a box text and the words cause_of returns into one line.
 */
#include "core/messages.h"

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

std::string load_result_text(LoadResult result) {
    switch (result) {
        case LoadResult::Loaded: return {};
        case LoadResult::OpenFailed: return OPEN_FAILED_TEXT;
        case LoadResult::Unreadable: return UNREADABLE_FILE_TEXT;
        case LoadResult::TooManyProfiles: return too_many_profiles_text();
        case LoadResult::TooManyLevels: return too_many_levels_text();
    }
    // Reached just for a value outside the enumeration. Without a default case, compilers can warn
    // when an enumerator is added and not handled above.
    return {};
}

// Converts `cp932_text` alone: `path` and `cause` go into the line byte for byte, so the caller
// passes them in the encoding the line should have.
std::string failure_line(const std::string& path, const char* cp932_text, const std::string& cause) {
    std::string text = cp932_to_utf8(cp932_text);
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
