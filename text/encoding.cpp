#include "text/encoding.h"

#include <cerrno>
#include <cstddef>
#include <iconv.h>

namespace {

enum class Direction { FromCp932, ToCp932 };

// One converter per direction and thread, opened on first use: iconv_open is costly.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// Length of the well-formed UTF-8 sequence at p, or 0 when it is not one.
size_t utf8_sequence_length(const unsigned char* p, size_t left) {
    unsigned char c = p[0];
    size_t n = c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3
             : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
    if (n == 0 || n > left) return 0;
    for (size_t i = 1; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80) return 0;
    return n;
}

// Bytes an undecodable CP932 character at p spans: a lead byte takes its trail byte with it,
// so one bad character becomes one "?".
size_t cp932_character_length(const unsigned char* p, size_t left) {
    return is_cp932_lead_byte(p[0]) && left >= 2 && is_cp932_trail_byte(p[1]) ? 2 : 1;
}

size_t skip_length(Direction direction, const unsigned char* p, size_t left) {
    if (direction == Direction::ToCp932) {
        size_t n = utf8_sequence_length(p, left);
        return n == 0 ? 1 : n;
    }
    return cp932_character_length(p, left);
}

// Without a converter, ASCII passes and every other byte becomes "?".
std::string ascii_only(std::string_view in) {
    std::string out(in);
    for (char& c : out)
        if (static_cast<unsigned char>(c) >= 0x80) c = '?';
    return out;
}

std::string convert(std::string_view in, Direction direction) {
    thread_local Converter from_cp932("UTF-8", "CP932");
    thread_local Converter to_cp932("CP932", "UTF-8");
    Converter& converter = direction == Direction::FromCp932 ? from_cp932 : to_cp932;
    if (!converter.ok()) return ascii_only(in);
    iconv_t cd = converter.get();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);

    std::string out;
    out.resize(in.size() * (direction == Direction::FromCp932 ? 2 : 1) + 16);
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    size_t used = 0;
    while (src_left > 0) {
        char* dst = out.data() + used;
        size_t dst_left = out.size() - used;
        size_t rc = iconv(cd, &src, &src_left, &dst, &dst_left);
        used = out.size() - dst_left;
        if (rc != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // EILSEQ (invalid or unrepresentable) or EINVAL (cut short at the end): one "?".
        size_t skip = errno == EINVAL ? src_left
                    : skip_length(direction, reinterpret_cast<const unsigned char*>(src), src_left);
        src += skip;
        src_left -= skip;
        if (used == out.size()) out.resize(out.size() * 2);
        out[used++] = '?';
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(used);
    return out;
}

}  // namespace

std::string cp932_to_utf8(std::string_view cp932) { return convert(cp932, Direction::FromCp932); }

std::string utf8_to_cp932(std::string_view utf8) { return convert(utf8, Direction::ToCp932); }

std::string with_fields(const char* cp932_text, std::initializer_list<std::string> fields) {
    const std::string text = cp932_to_utf8(cp932_text);
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const size_t field = i + 1 < text.size() ? static_cast<size_t>(text[i + 1] - '1') : fields.size();
        if (text[i] == '%' && field < fields.size()) {
            out += fields.begin()[field];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}
