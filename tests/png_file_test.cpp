/*
 * Checks the two halves of writing a picture: encode_png, which turns an RgbImage into PNG bytes,
 * and write_whole_file, which puts bytes in a file and returns 0 or an errno value. The encoder is
 * tested by decoding its output again. The writer is run against new, linked, blocked and
 * size-limited targets, and after each run both the bytes and the folder's listing are compared,
 * so a stray temporary file is noticed.
 */
#include "render/png_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/as_nobody.h"
#include "tests/nc_fixture.h"
#include "tests/png_reading.h"

namespace {

// The sums wrap to a byte, and the step of 101 keeps the channels apart so that swapped colours
// show: pixel (1, 0) is 7, 108, 209.
RgbImage pattern_image(int width, int height) {
    RgbImage image{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) image.rgb.push_back(static_cast<uint8_t>(x * 7 + y * 13 + c * 101));
    return image;
}

// Gives an empty string when the file cannot be opened.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The mode is set by chmod after the writing, so the process's umask cannot take bits from it.
void put_file(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary) << bytes;
    ::chmod(path.c_str(), mode);
}

std::set<std::string> names_in(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Gives 0 when the path cannot be examined. Links are followed.
ino_t inode_of(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Keeps the permission bits together with the set-id and sticky bits, and drops the file type.
mode_t mode_of(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(EncodePng, DecodesToTheSamePixelsAsEightBitRgbWithoutInterlace) {
    const NcFixture place;
    // The smallest picture, one with an odd width, and one with many rows.
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{{1, 1}, {3, 2}, {240, 510}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const RgbImage image = pattern_image(width, height);
        const std::string png = encode_png(image);
        ASSERT_FALSE(png.empty());
        const std::string path = place.path("picture.png");
        ASSERT_EQ(write_whole_file(path, png), 0);
        const std::optional<DecodedPng> decoded = read_png(path);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width, width);
        EXPECT_EQ(decoded->height, height);
        EXPECT_EQ(decoded->bit_depth, 8);
        EXPECT_EQ(decoded->colour_type, PNG_COLOR_TYPE_RGB);
        EXPECT_EQ(decoded->interlace, PNG_INTERLACE_NONE);
        ASSERT_EQ(decoded->pixels.size(), static_cast<size_t>(width) * height);
        for (size_t i = 0; i < decoded->pixels.size(); ++i) {
            const uint8_t* rgb = &image.rgb[i * 3];
            // The decoder's pixels hold red in the lowest byte: 7, 108, 209 becomes 0xD16C07.
            ASSERT_EQ(decoded->pixels[i], rgb[0] | rgb[1] << 8 | rgb[2] << 16u) << "pixel " << i;
        }
    }
}

TEST(EncodePng, AnImageWhoseSizeAndPixelsDisagreeGivesNothing) {
    RgbImage short_of_pixels = pattern_image(4, 4);
    // Leaves 47 bytes where 4 by 4 pixels need 48.
    short_of_pixels.rgb.pop_back();
    EXPECT_TRUE(encode_png(short_of_pixels).empty());
    // Zero bytes do match a size of 0 by 5, so the zero width itself must be refused.
    EXPECT_TRUE(encode_png(RgbImage{0, 5, {}}).empty());
    // The product -1 * -3 * 3 is 9, the number of bytes given; a check of the product alone would
    // accept this image.
    EXPECT_TRUE(encode_png(RgbImage{-1, -3, std::vector<uint8_t>(9)}).empty());
}

// PNG's own signature holds "\r\n" and "\n", which a text writer would change.
const std::string NEW_BYTES = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("a\nb\r\n\0c", 7);
// Being longer than the 15 new bytes, it would leave a visible tail if a file written in place
// were not cut to its new length.
const std::string OLD_BYTES = "the old contents, longer than the new ones";

struct WriteCase {
    const char* name;
    // Makes the target in the folder; returns what the write is given.
    std::function<std::string(const std::string& folder)> prepare;
    int error;  // 0 when written
    // Where the new bytes must be on success, or the old ones must stay on failure.
    std::vector<std::string> holders;
    // An extra look at the folder after the write; left empty where the bytes and names say
    // enough.
    std::function<void(const std::string& folder)> check = {};
};

TEST(WriteWholeFile, WritesEveryByteOrLeavesEverythingAsItWas) {
    const std::vector<WriteCase> cases = {
        {"new file", [](const std::string& f) { return f + "/new.png"; }, 0, {"new.png"}},
        {"replaced file keeps its mode",
         [](const std::string& f) {
             // An unusual mode, so that a file created anew with common permissions would not
             // match it by chance.
             put_file(f + "/old.png", OLD_BYTES, 0604);
             return f + "/old.png";
         },
         0, {"old.png"},
         [](const std::string& f) { EXPECT_EQ(mode_of(f + "/old.png"), 0604u); }},
        {"a second name sees the bytes: written in place",
         [](const std::string& f) {
             put_file(f + "/one.png", OLD_BYTES);
             // Replacing one.png by a rename would leave two.png with the old bytes, so both names
             // must still share one inode afterwards.
             EXPECT_EQ(::link((f + "/one.png").c_str(), (f + "/two.png").c_str()), 0);
             return f + "/one.png";
         },
         0, {"one.png", "two.png"},
         [](const std::string& f) { EXPECT_EQ(inode_of(f + "/one.png"), inode_of(f + "/two.png")); }},
        {"a link leads to its target, and stays a link",
         [](const std::string& f) {
             put_file(f + "/target.png", OLD_BYTES);
             // The target is relative and is resolved from the link's folder, not from the
             // process's working directory.
             EXPECT_EQ(::symlink("target.png", (f + "/link.png").c_str()), 0);
             return f + "/link.png";
         },
         0, {"target.png"},
         [](const std::string& f) {
             EXPECT_TRUE(std::filesystem::is_symlink(f + "/link.png"));
         }},
        {"missing folder", [](const std::string& f) { return f + "/none/out.png"; }, ENOENT, {}},
        {"a folder is no file",
         [](const std::string& f) {
             std::filesystem::create_directory(f + "/folder.png");
             return f + "/folder.png";
         },
         EISDIR, {}},
        {"a full device", [](const std::string&) { return std::string("/dev/full"); }, ENOSPC, {}},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        const NcFixture place;
        const std::string folder = place.folder();
        const std::string target = c.prepare(folder);
        // Taken after the preparation, so what the case itself created is not counted as left over
        // by the write.
        const std::set<std::string> before = names_in(folder);
        EXPECT_EQ(write_whole_file(target, NEW_BYTES), c.error);
        for (const std::string& holder : c.holders)
            EXPECT_EQ(read_file(folder + "/" + holder), c.error == 0 ? NEW_BYTES : OLD_BYTES) << holder;
        std::set<std::string> expected = before;
        // Adds the file a successful write creates; for a target that was there already the
        // insertion changes nothing. The full device lists no holder because it lies outside the
        // folder.
        if (c.error == 0 && !c.holders.empty()) expected.insert(c.holders.front());
        EXPECT_EQ(names_in(folder), expected) << "no temporary and no stray file is left";
        if (c.check) c.check(folder);
    }
}

// With files limited below the picture's size every write fails part way: a new file is
// not left behind and an existing one keeps its bytes.
TEST(WriteWholeFile, AWriteCutShortLeavesNothingHalfWritten) {
    const std::string big(100000, 'x');
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "existing file" : "new file");
        const NcFixture place;
        const std::string path = place.path("out.png");
        if (existing) put_file(path, OLD_BYTES);
        // The size limit would bind the whole process from then on, so it is set in a child that
        // ends right after the write.
        const pid_t child = ::fork();
        if (child == 0) {
            // By default this signal would kill the child at the limit; ignored, the write returns
            // EFBIG instead.
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {4096, 4096};
            // Status 100 tells a limit that could not be set from a wrong result of the write,
            // which gives 1.
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(100);
            ::_exit(write_whole_file(path, big) == EFBIG ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write failed with EFBIG";
        EXPECT_EQ(names_in(place.folder()), existing ? std::set<std::string>{"out.png"} : std::set<std::string>{});
        if (existing) {
            EXPECT_EQ(read_file(path), OLD_BYTES);
        }
    }
}

// Permissions as an ordinary user: a folder that may not change takes no new file, and a
// writable file in it is written in place, as any program would write it.
TEST(WriteWholeFile, AReadOnlyFolderTakesNoNewFileButItsFilesAreWrittenInPlace) {
    // Root passes permission checks regardless of the mode bits, so the test runs again as an
    // ordinary user.
    if (::geteuid() == 0) return rerun_test_as_nobody();
    const NcFixture place;
    const std::string folder = place.path("locked");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    put_file(folder + "/mine.png", OLD_BYTES, 0644);
    // Locked only after mine.png is in place, since nothing can be created in the folder from here
    // on.
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    EXPECT_EQ(write_whole_file(folder + "/new.png", NEW_BYTES), EACCES);
    EXPECT_EQ(write_whole_file(folder + "/mine.png", NEW_BYTES), 0);
    EXPECT_EQ(read_file(folder + "/mine.png"), NEW_BYTES);
    // No temporary file could have been made here, so mine.png was written directly. The folder's
    // write permission is restored afterwards, without which its entry could not be removed.
    EXPECT_EQ(names_in(folder), std::set<std::string>{"mine.png"});
    ::chmod(folder.c_str(), 0755);
}

}  // namespace
