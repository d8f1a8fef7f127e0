/*
 * Saves texts to real files, pipes and devices and checks both the reported status and everything
 * left on disk. A table row prepares a fresh Place, a snapshot of the tree is taken, the save runs
 * in a child process, and a second snapshot must equal the first except for the bytes that should
 * have changed. The table runs twice, once through write_text_file and once through a
 * TextFileWriter fed in small pieces. A second group kills a traced child at one system-call stop
 * after another and looks at what remains. The other tests cover abandoned writers, line-end
 * conversion, writes to descriptors, file identity and writes interrupted by signals.
 */
#include "files/text_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/as_nobody.h"
#include "tests/test_text.h"

namespace fs = std::filesystem;

namespace {

// Run as uid 65534, this program does the one write these variables name and exits with
// its status, before any test starts.
constexpr char CHILD_PATH[] = "VELMO_TEXT_FILE_TEST_PATH";
// An environment value ends at its first NUL, so a text handed over this way cannot contain one;
// the rows with Writer::Nobody all save NEW, which has none.
constexpr char CHILD_TEXT[] = "VELMO_TEXT_FILE_TEST_TEXT";
// Its presence alone selects the streamed save; the value is not looked at.
constexpr char CHILD_STREAMED[] = "VELMO_TEXT_FILE_TEST_STREAMED";

// The text given to a TextFileWriter in pieces of 7 bytes, which cut lines anywhere.
int write_streamed(const std::string& path, std::string_view text) {
    // The early returns below leave the writer unfinished, so going out of scope gives the save
    // up.
    TextFileWriter file;
    if (!file.begin(path)) return 1;
    // NEW has 26 bytes and arrives as pieces of 7, 7, 7 and 5, with its first line feed inside the
    // second piece. An empty text makes no write call at all, leaving begin and finish to produce
    // the empty file.
    for (size_t at = 0; at < text.size(); at += 7)
        if (!file.write(text.substr(at, 7))) return 1;
    return file.finish() ? 0 : 1;
}

// Which interface does the save: the whole text in one call, or a TextFileWriter fed piece by
// piece.
enum class Save { Whole, Streamed };

// Both ways report 0 for success and 1 for failure here, so the result can serve directly as a
// child's exit status.
int save_text(Save save, const std::string& path, const std::string& text) {
    return save == Save::Streamed ? write_streamed(path, text) : write_text_file(path, text);
}

// The initializer runs before main, while the objects of this file are constructed from top to
// bottom. It may use the constexpr names above, but OLD, NEW and BIG below do not exist yet when
// it runs.
[[maybe_unused]] const bool child_write = [] {
    const char* path = std::getenv(CHILD_PATH);
    // In an ordinary run the variable is absent and the tests go ahead.
    if (path == nullptr) return false;
    ::alarm(20);
    // A missing text variable is saved as an empty text.
    const char* text = std::getenv(CHILD_TEXT);
    const Save save = std::getenv(CHILD_STREAMED) != nullptr ? Save::Streamed : Save::Whole;
    ::_exit(save_text(save, path, text != nullptr ? text : ""));
}();

// The expected form of a saved text, built independently of the code under test. NEW grows from 26
// to 28 bytes.
std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        // A line feed that already follows a carriage return gets another one, so CR LF becomes CR
        // CR LF.
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}


// At 50 bytes it is longer than the 28 that NEW takes on disk, so a save that failed to cut the
// old file would leave a visible tail.
const std::string OLD = "an older and longer file that must survive whole\r\n";
const std::string NEW = "0001,2901234\n0002,5904567\n";
// 400 lines of 100 bytes, 40000 in all and 40400 once converted: above the 4096-byte limit of
// Writer::SizeLimit, yet below the 65536 bytes of the small file systems.
const std::string BIG = [] {
    std::string lines;
    for (int i = 0; i < 400; ++i) lines += std::string(99, 'x') + "\n";
    return lines;
}();
// 83 characters of 3 bytes plus ".csv" make 253 bytes, two short of the usual 255-byte limit on a
// name, so a temporary named by adding a longer suffix would not fit.
const std::string KANJI_83 = [] {
    std::string name;
    for (int i = 0; i < 83; ++i) name += "\xE6\xBC\xA2";  // 漢 in UTF-8, as paths are
    return name + ".csv";
}();

bool running_as_root() { return ::geteuid() == 0; }

// A folder tree for one case, open to uid 65534, removed with its mounts afterwards.
class Place {
public:
    // mkdtemp creates the folder with mode 0700, which uid 65534 could not enter; the chmod opens
    // it for reading and passing through.
    Place() {
        std::string pattern = (fs::temp_directory_path() / "text_file_test.XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot create " << pattern;
        // Taken after mkdtemp, which replaces the X characters of the pattern in place.
        base_ = pattern;
        ::chmod(base_.c_str(), 0755);
    }
    // Mounts go first and in reverse order, since a mount point cannot be removed while something
    // is mounted on it. MNT_DETACH lets the unmount succeed even if a file there is still open.
    ~Place() {
        for (auto m = mounts_.rbegin(); m != mounts_.rend(); ++m) ::umount2(m->c_str(), MNT_DETACH);
        std::error_code ignored;
        // Folders that a case locked are made writable again, or an ordinary user could not delete
        // what is in them. Each is changed before the iterator descends into it, and links are
        // passed over because chmod would follow them out of the tree.
        for (const auto& entry : fs::recursive_directory_iterator(base_, ignored))
            if (entry.is_directory(ignored) && !entry.is_symlink(ignored))
                ::chmod(entry.path().c_str(), 0755);
        fs::remove_all(base_, ignored);
    }
    // A copy would unmount and delete the same tree a second time.
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;

    std::string base() const { return base_; }
    std::string path(const std::string& name) const { return base_ + "/" + name; }
    // Owners other than this user only take effect as root.
    std::string put(const std::string& name, const std::string& bytes, mode_t mode = 0644,
                    uid_t owner = -1) const {
        // The stream is a temporary, closed at the end of this statement. The mode is set
        // afterwards, so a 0444 file can still be filled and the umask has no say in the result.
        std::ofstream(path(name), std::ios::binary) << bytes;
        ::chmod(path(name).c_str(), mode);
        own(name, owner);
        return path(name);
    }
    // The mode comes from the final chmod, because mkdir applies the umask and would turn 01777
    // into 01755. The owner is changed before that.
    std::string folder(const std::string& name, mode_t mode = 0755, uid_t owner = -1) const {
        ::mkdir(path(name).c_str(), 0700);
        own(name, owner);
        ::chmod(path(name).c_str(), mode);
        return path(name);
    }
    // An owner of -1 leaves the file alone. The group gets the same number as the user, and lchown
    // changes a symbolic link itself, not the file it points to.
    void own(const std::string& name, uid_t owner) const {
        if (owner != static_cast<uid_t>(-1) && running_as_root()) {
            EXPECT_EQ(::lchown(path(name).c_str(), owner, owner), 0) << name;
        }
    }
    // A file system of `bytes` bytes, filled up once the files of the case are in it.
    bool small_file_system(const std::string& name, int bytes) {
        // The folder serves as the mount point; once mounted, the mode in the options below is the
        // one that counts.
        folder(name);
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        // False means that mounting is not possible here, and the rows turn it into a skip.
        if (::mount("tmpfs", path(name).c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
        // Recorded after the mount succeeded, so the destructor unmounts just what was really
        // mounted.
        mounts_.push_back(path(name));
        return true;
    }
    // Fills the file system, then frees `room` bytes of it again.
    void fill(const std::string& name, off_t room = 0) const {
        {
            // Each block is flushed so that a full file system shows in the stream's state at once
            // and ends the loop. On a file system without a small limit this would go on until the
            // disk is full, so call it on one made by small_file_system.
            std::ofstream filler(path(name), std::ios::binary);
            const std::string block(1024, 'f');
            while (filler.write(block.data(), block.size()).flush()) {
            }
        }
        // Cutting the filler's tail gives that space back, while the filler keeps holding the
        // rest.
        if (room > 0) fs::resize_file(path(name), fs::file_size(path(name)) - room);
    }
    // Mounts one file over another, so that both names lead to the same file. Both must exist
    // beforehand.
    bool bind(const std::string& source, const std::string& target) {
        if (::mount(path(source).c_str(), path(target).c_str(), nullptr, MS_BIND, nullptr) != 0)
            return false;
        mounts_.push_back(path(target));
        return true;
    }

private:
    std::string base_;
    // In the order they were mounted, which the destructor reverses.
    std::vector<std::string> mounts_;
};

// Each entry under a folder: type, permission bits, owner, link count, and bytes or link.
struct Entry {
    // f for a regular file, d for a folder, p for a FIFO, l for a symbolic link, and ? for
    // anything else.
    char type;
    mode_t mode;
    uid_t uid;
    gid_t gid;
    // Shows whether a hard-linked file was replaced, which would drop its count from 2 to 1.
    nlink_t links;
    std::string data;
    bool operator==(const Entry&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Entry& e) {
    return os << e.type << " " << std::oct << e.mode << std::dec << " " << e.uid << ":" << e.gid
              << " x" << e.links << " [" << e.data << "]";
}

// Maps full paths to entries. Times and inode numbers are left out on purpose of the comparison: a
// file rewritten in place and one replaced by an equal file look the same here.
std::map<std::string, Entry> snapshot(const std::string& folder) {
    std::map<std::string, Entry> found;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        struct stat st {};
        const std::string name = item.path().string();
        // lstat describes a link itself, so a dangling link is recorded too.
        if (::lstat(name.c_str(), &st) != 0) continue;
        Entry e{'?', st.st_mode & 07777, st.st_uid, st.st_gid, st.st_nlink, {}};
        // Contents are read for regular files alone; opening a FIFO to read it would block until a
        // writer came.
        if (S_ISREG(st.st_mode)) e = {'f', e.mode, e.uid, e.gid, e.links, read_bytes(name)};
        if (S_ISDIR(st.st_mode)) e.type = 'd';
        if (S_ISFIFO(st.st_mode)) e.type = 'p';
        if (S_ISLNK(st.st_mode)) e = {'l', e.mode, e.uid, e.gid, e.links, fs::read_symlink(name)};
        if (S_ISDIR(st.st_mode)) e.links = 0;  // changes with the folders inside
        found[name] = e;
    }
    return found;
}

// O_TMPFILE refused as by a file system that has no unnamed files.
bool refuse_unnamed_files() {
#if defined(__x86_64__)
    constexpr uint32_t arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr uint32_t arch = AUDIT_ARCH_AARCH64;
#else
    // On another architecture the child exits with 100, which check_row reports as a write that
    // did not run to its end.
    return false;
#endif
    // O_TMPFILE also contains the O_DIRECTORY bit, and the filter's test matches if any bit of the
    // mask is set. With the full value, plain opens of folders would be refused as well.
    constexpr uint32_t unnamed_flag = 020000000;  // __O_TMPFILE, without O_DIRECTORY
    // Three tests in a row, with jumps counted in instructions to skip: another architecture is
    // allowed, a call other than openat is allowed, and an openat whose flags (its third argument)
    // lack the bit is allowed. What remains fails with EOPNOTSUPP, and the program sees an
    // ordinary error.
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[2])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, unnamed_flag, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
    // Without root, the kernel accepts a filter only after no_new_privs is set. A filter cannot be
    // taken off again, so this must run in a child made for one save.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

enum class Writer {
    Me,         // this test's user
    Nobody,     // uid 65534 when the test runs as root, else this test's user
    NoTmpfile,  // this user, on what behaves as a file system without O_TMPFILE
    SizeLimit,  // this user, with files limited to 4096 bytes
};

// The owner expected on a file that the save creates; its condition must match the one in
// write_as.
uid_t writer_uid(Writer writer) {
    return writer == Writer::Nobody && running_as_root() ? NOBODY : ::geteuid();
}

// A death by signal becomes 128 plus its number, as in a shell: SIGALRM, 14, gives 142. The saves
// themselves give 0 or 1, so the values stay apart.
int exit_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// The write runs in a child process: a write that blocks ends by the alarm and fails the
// case instead of hanging the test.
int write_as(Writer writer, const std::string& path, const std::string& text, Save save) {
    if (writer == Writer::Nobody && running_as_root()) {
        // child_write reads these variables when the program starts again under the other user.
        std::vector<std::string> environment = {std::string(CHILD_PATH) + "=" + path,
                                                std::string(CHILD_TEXT) + "=" + text};
        if (save == Save::Streamed) environment.push_back(std::string(CHILD_STREAMED) + "=1");
        return run_self_as_nobody({}, environment);
    }
    const pid_t child = ::fork();
    // Every way out of the child is _exit, so it does not run the destructor of the inherited
    // Place, which would delete the tree the parent is about to compare.
    if (child == 0) {
        ::alarm(20);
        // Status 100 means the conditions could not be set up, as opposed to a save that failed.
        if (writer == Writer::NoTmpfile && !refuse_unnamed_files()) ::_exit(100);
        if (writer == Writer::SizeLimit) {
            // By default SIGXFSZ would kill the child at the limit. Ignored, it lets the write
            // fail with EFBIG, which the save has to handle.
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {4096, 4096};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(100);
        }
        ::_exit(save_text(save, path, text));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return exit_code(status);
}

// Written expects status 0 and new bytes in the holders. Refused and OldKept are checked alike,
// status 1 and an unchanged tree; the two names tell the reader whether there was an old file to
// keep.
enum class Outcome { Written, Refused, OldKept };

// What a row's prepare step hands to check_row. Aggregates may leave out the last three members,
// which then have no effect.
struct Prepared {
    std::string target;                    // what the save is given
    std::vector<std::string> holders;      // what must hold the new bytes when written
    std::optional<Outcome> outcome = {};   // when a system setting decides it
    std::string skip = {};
    int reader = -1;                       // the read end of a FIFO, which must get the bytes
};

struct Row {
    const char* name;
    Writer writer;
    Outcome outcome;
    bool needs_root;  // another user's files, a mount, or root's own write
    std::function<Prepared(Place&)> prepare;
    // Points to one of the constants above, which outlive the copies that the test framework makes
    // of a row.
    const std::string* text = &NEW;
};

// Without this the framework would print a row as raw bytes.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// The names become parts of test names, so they must be unique and made of letters, digits and
// underscores.
const Row ROWS[] = {
    {"new_file", Writer::Me, Outcome::Written, false,
     [](Place& p) { return Prepared{p.path("new.csv"), {p.path("new.csv")}}; }},
    {"existing_file_keeps_its_mode", Writer::Me, Outcome::Written, false,
     [](Place& p) {
         // 0604 is not what the umask 022 would give a new file (0644), so a mode that was not
         // carried over shows.
         p.put("old.csv", OLD, 0604);
         return Prepared{p.path("old.csv"), {p.path("old.csv")}};
     }},
    {"long_name_83_kanji_new", Writer::Me, Outcome::Written, false,
     [](Place& p) { return Prepared{p.path(KANJI_83), {p.path(KANJI_83)}}; }},
    {"long_name_83_kanji_existing", Writer::Me, Outcome::Written, false,
     [](Place& p) {
         p.put(KANJI_83, OLD);
         return Prepared{p.path(KANJI_83), {p.path(KANJI_83)}};
     }},
    {"long_name_255_bytes_existing", Writer::Me, Outcome::Written, false,
     [](Place& p) {
         // 251 letters plus ".csv" reach the full 255 bytes, leaving no room for any suffix.
         const std::string name = std::string(251, 'n') + ".csv";
         p.put(name, OLD);
         return Prepared{p.path(name), {p.path(name)}};
     }},
    {"missing_folder", Writer::Me, Outcome::Refused, false,
     [](Place& p) { return Prepared{p.path("missing/out.csv"), {}}; }},
    {"path_is_a_folder", Writer::Me, Outcome::Refused, false,
     [](Place& p) {
         p.folder("out.csv");
         // With something inside, the folder cannot be replaced or removed as an empty one could,
         // and the snapshot shows whether its contents were touched.
         p.put("out.csv/inside.txt", OLD);
         return Prepared{p.path("out.csv"), {}};
     }},
    {"empty_path", Writer::Me, Outcome::Refused, false, [](Place&) { return Prepared{"", {}}; }},
    {"full_device", Writer::Me, Outcome::Refused, false,
     [](Place&) { return Prepared{"/dev/full", {}}; }},
    {"null_device", Writer::Me, Outcome::Written, false,
     [](Place&) { return Prepared{"/dev/null", {}}; }},
    {"fifo_with_a_reader", Writer::Me, Outcome::Written, false,
     [](Place& p) {
         ::mkfifo(p.path("pipe.csv").c_str(), 0644);
         // No holders, because a snapshot records no data for a FIFO; check_row compares what the
         // reader received.
         Prepared prepared{p.path("pipe.csv"), {}};
         // Non-blocking, so that the open returns without a writer. It happens before the fork,
         // and the 28 bytes wait in the pipe until the child has ended.
         prepared.reader = ::open(p.path("pipe.csv").c_str(), O_RDONLY | O_NONBLOCK);
         return prepared;
     }},
    {"fifo_without_a_reader_fails_at_once", Writer::Me, Outcome::Refused, false,
     [](Place& p) {
         ::mkfifo(p.path("pipe.csv").c_str(), 0644);
         // A save that waited for a reader would be ended by the alarm with status 142 and fail
         // the case.
         return Prepared{p.path("pipe.csv"), {}};
     }},
    {"writable_file_in_unwritable_folder", Writer::Nobody, Outcome::Written, false,
     [](Place& p) {
         p.folder("locked");
         // Placed while the folder is still writable, then locked. With no new name possible in
         // the folder, the save has to write into the existing file.
         p.put("locked/out.csv", OLD, 0644, NOBODY);
         ::chmod(p.path("locked").c_str(), 0555);
         return Prepared{p.path("locked/out.csv"), {p.path("locked/out.csv")}};
     }},
    {"new_file_in_unwritable_folder", Writer::Nobody, Outcome::Refused, false,
     [](Place& p) {
         p.folder("locked", 0555);
         return Prepared{p.path("locked/out.csv"), {}};
     }},
    {"read_only_file", Writer::Nobody, Outcome::OldKept, false,
     [](Place& p) {
         p.folder("mine", 0755, NOBODY);
         // The folder belongs to the writer, so a rename over the file would succeed despite mode
         // 0444. The save has to respect the file's own mode.
         p.put("mine/out.csv", OLD, 0444, NOBODY);
         return Prepared{p.path("mine/out.csv"), {}};
     }},
    {"sticky_folder_another_users_0666_file", Writer::Nobody, Outcome::Written, true,
     [](Place& p) {
         p.folder("shared", 01777);
         // In a sticky folder a user may not rename over another user's file, though its mode 0666
         // allows writing into it.
         p.put("shared/out.csv", OLD, 0666);
         return Prepared{p.path("shared/out.csv"), {p.path("shared/out.csv")}};
     }},
    {"another_users_0666_file_in_own_folder", Writer::Nobody, Outcome::Written, true,
     [](Place& p) {
         p.folder("mine", 0755, NOBODY);
         // Replacement is possible here but would change the owner from root to uid 65534, and the
         // snapshot demands that the owner stays.
         p.put("mine/out.csv", OLD, 0666);
         return Prepared{p.path("mine/out.csv"), {p.path("mine/out.csv")}};
     }},
    {"root_saves_another_users_file", Writer::Me, Outcome::Written, true,
     [](Place& p) {
         p.put("theirs.csv", OLD, 0640, NOBODY);
         return Prepared{p.path("theirs.csv"), {p.path("theirs.csv")}};
     }},
    // Replaced, with its group and set-group-id bit, which a change of group would clear.
    {"own_file_of_another_group", Writer::Me, Outcome::Written, true,
     [](Place& p) {
         p.put("group.csv", OLD, 02750);
         // Changing the group can clear the bit that put has set, hence the second chmod.
         EXPECT_EQ(::chown(p.path("group.csv").c_str(), 0, NOBODY), 0);
         ::chmod(p.path("group.csv").c_str(), 02750);
         return Prepared{p.path("group.csv"), {p.path("group.csv")}};
     }},
    {"hard_link", Writer::Me, Outcome::Written, false,
     [](Place& p) {
         p.put("a.csv", OLD);
         ::link(p.path("a.csv").c_str(), p.path("b.csv").c_str());
         // A rename over a.csv would leave b.csv with the old bytes, so both names are checked,
         // along with the link count of 2.
         return Prepared{p.path("a.csv"), {p.path("a.csv"), p.path("b.csv")}};
     }},
    {"live_symbolic_link", Writer::Me, Outcome::Written, false,
     [](Place& p) {
         p.put("real.csv", OLD, 0640);
         ::symlink("real.csv", p.path("link.csv").c_str());
         // The link must remain a link, and the bytes and mode 0640 are checked on the file behind
         // it.
         return Prepared{p.path("link.csv"), {p.path("real.csv")}};
     }},
    {"dangling_symbolic_link_creates_its_target", Writer::Me, Outcome::Written, false,
     [](Place& p) {
         ::symlink("made.csv", p.path("link.csv").c_str());
         // The made file was not in the first snapshot, so it is expected as a new one with mode
         // 0644 and one link.
         return Prepared{p.path("link.csv"), {p.path("made.csv")}};
     }},
    {"link_planted_by_another_user_in_a_sticky_folder", Writer::Me, Outcome::OldKept, true,
     [](Place& p) {
         std::ifstream setting("/proc/sys/fs/protected_symlinks");
         int protected_symlinks = -1;
         if (!(setting >> protected_symlinks)) return Prepared{"", {}, {}, "fs.protected_symlinks unreadable"};
         p.folder("shared", 01777);
         p.folder("victim", 0700);
         p.put("victim/secret.txt", OLD, 0600);
         ::symlink(p.path("victim/secret.txt").c_str(), p.path("shared/out.csv").c_str());
         // The kernel's protection applies in a sticky, world-writable folder when the link
         // belongs neither to the one who follows it nor to the folder's owner. Giving the link to
         // uid 65534 meets that, as root owns the folder and does the save.
         p.own("shared/out.csv", NOBODY);
         // Without the protection the kernel lets root follow the link, and so does the save.
         if (protected_symlinks == 0)
             return Prepared{p.path("shared/out.csv"), {p.path("victim/secret.txt")}, Outcome::Written};
         return Prepared{p.path("shared/out.csv"), {}};
     }},
    {"bind_mounted_file", Writer::Me, Outcome::Written, true,
     [](Place& p) {
         p.put("source.csv", OLD);
         p.put("target.csv", "");
         if (!p.bind("source.csv", "target.csv")) return Prepared{"", {}, {}, "no bind mount here"};
         // A mount point cannot be renamed over, so the bytes must go into the mounted file, where
         // both names show them.
         return Prepared{p.path("target.csv"), {p.path("source.csv"), p.path("target.csv")}};
     }},
    {"no_unnamed_temporary_files", Writer::NoTmpfile, Outcome::Written, false,
     [](Place& p) {
         // Mode 0640 differs from the default 0644, so this also shows that the mode survives
         // without unnamed files.
         p.put("old.csv", OLD, 0640);
         return Prepared{p.path("old.csv"), {p.path("old.csv")}};
     }},
    {"size_limit_reached_replacing", Writer::SizeLimit, Outcome::OldKept, false,
     [](Place& p) {
         p.put("old.csv", OLD);
         return Prepared{p.path("old.csv"), {}};
     },
     &BIG},
    {"size_limit_reached_in_place", Writer::SizeLimit, Outcome::OldKept, false,
     [](Place& p) {
         // Two names share one file, so there is no separate old copy to fall back on: its bytes
         // must survive the failed save.
         p.put("a.csv", OLD);
         ::link(p.path("a.csv").c_str(), p.path("b.csv").c_str());
         return Prepared{p.path("a.csv"), {}};
     },
     &BIG},
    {"size_limit_reached_on_a_new_file", Writer::SizeLimit, Outcome::Refused, false,
     [](Place& p) { return Prepared{p.path("new.csv"), {}}; }, &BIG},
    {"full_file_system_replacing", Writer::Me, Outcome::OldKept, true,
     [](Place& p) {
         if (!p.small_file_system("small", 65536)) return Prepared{"", {}, {}, "cannot mount tmpfs"};
         p.put("small/old.csv", OLD);
         // The filler comes last, since nothing else could be put on the file system after it.
         p.fill("small/filler");
         return Prepared{p.path("small/old.csv"), {}};
     },
     &BIG},
    {"full_file_system_in_place", Writer::Me, Outcome::OldKept, true,
     [](Place& p) {
         if (!p.small_file_system("small", 65536)) return Prepared{"", {}, {}, "cannot mount tmpfs"};
         p.put("small/a.csv", OLD);
         ::link(p.path("small/a.csv").c_str(), p.path("small/b.csv").c_str());
         p.fill("small/filler");
         return Prepared{p.path("small/a.csv"), {}};
     },
     &BIG},
    {"full_file_system_new_file", Writer::Me, Outcome::Refused, true,
     [](Place& p) {
         if (!p.small_file_system("small", 65536)) return Prepared{"", {}, {}, "cannot mount tmpfs"};
         p.fill("small/filler");
         // The second snapshot would show an empty or partly written new.csv left behind.
         return Prepared{p.path("small/new.csv"), {}};
     },
     &BIG},
    // No room for a second copy, but the new text fits where the old one was.
    {"full_file_system_text_fits_in_the_old_file", Writer::Me, Outcome::Written, true,
     [](Place& p) {
         if (!p.small_file_system("small", 65536)) return Prepared{"", {}, {}, "cannot mount tmpfs"};
         p.put("small/old.csv", std::string(8000, 'o'));
         p.fill("small/filler");
         return Prepared{p.path("small/old.csv"), {p.path("small/old.csv")}};
     }},
    // Room for part of a second copy: the replacement fails after some of the text went to
    // the temporary, and the whole text is then written in place.
    {"full_file_system_part_of_a_copy_fits", Writer::Me, Outcome::Written, true,
     [](Place& p) {
         if (!p.small_file_system("small", 65536)) return Prepared{"", {}, {}, "cannot mount tmpfs"};
         // With 4096-byte pages the file system has 16: the old file takes 9, and the filler gives
         // 4 of the other 7 back. The converted BIG needs 10, too many for a copy in those 4, but
         // enough when the old file's 9 pages are reused.
         p.put("small/old.csv", std::string(36000, 'o'));
         p.fill("small/filler", 16384);
         return Prepared{p.path("small/old.csv"), {p.path("small/old.csv")}};
     },
     &BIG},
};

class SaveTarget : public testing::TestWithParam<Row> {
protected:
    // Child processes inherit the umask, so 022 makes 0644 the mode of a new file whatever the
    // user's own setting is.
    void SetUp() override { saved_mask_ = ::umask(022); }
    void TearDown() override { ::umask(saved_mask_); }
    mode_t saved_mask_ = 0;
};

// Runs one row from preparation to comparison. It must stay a void function, because the skip and
// ASSERT macros return from it.
void check_row(const Row& row, Save save) {
    if (row.needs_root && !running_as_root())
        GTEST_SKIP() << "needs root for another user's files, a mount or root's own write";
    Place place;
    Prepared prepared = row.prepare(place);
    if (!prepared.skip.empty()) GTEST_SKIP() << prepared.skip;
    const Outcome outcome = prepared.outcome.value_or(row.outcome);
    // Taken after the preparation and before the save, so that any difference comes from the save.
    const auto before = snapshot(place.base());

    const int status = write_as(row.writer, prepared.target, *row.text, save);

    std::string received;
    // The child has ended by now, so the read loop meets the end of the data instead of waiting
    // for more.
    if (prepared.reader >= 0) {
        char buffer[4096];
        for (ssize_t n; (n = ::read(prepared.reader, buffer, sizeof buffer)) > 0;)
            received.append(buffer, static_cast<size_t>(n));
        ::close(prepared.reader);
        EXPECT_EQ(received, crlf(*row.text)) << "what the reader got";
    }
    // 100 is a failed setup and 128 or more a death by signal, such as the alarm on a blocked
    // write; neither is an answer from the save.
    ASSERT_LT(status, 100) << "the write did not run to its end (" << status << ")";
    EXPECT_EQ(status, outcome == Outcome::Written ? 0 : 1);
    auto expected = before;
    if (outcome == Outcome::Written) {
        for (const std::string& holder : prepared.holders) {
            const uid_t uid = writer_uid(row.writer);
            // An entry that already exists keeps its recorded mode, owner and link count and gets
            // new data; the default is used just for a file the save had to create.
            auto [entry, is_new] = expected.try_emplace(
                holder, Entry{'f', 0644, uid, uid == NOBODY ? NOBODY : ::getegid(), 1, {}});
            entry->second.data = crlf(*row.text);
        }
    }
    // Nothing else made, changed or left behind; modes, owners and links as they were.
    EXPECT_EQ(snapshot(place.base()), expected);
}

TEST_P(SaveTarget, GivesItsOutcome) { check_row(GetParam(), Save::Whole); }

// The same targets, the same outcomes, when the text comes piece by piece.
TEST_P(SaveTarget, GivesItsOutcomeWhenStreamed) { check_row(GetParam(), Save::Streamed); }

INSTANTIATE_TEST_SUITE_P(Rows, SaveTarget, testing::ValuesIn(ROWS),
                         [](const auto& info) { return std::string(info.param.name); });

// Given up part way, by abandon() or by going out of scope, a writer leaves every target
// as it was and removes a file it made; while it writes, nothing shows beside the target.
TEST(TextFileWriter, AbandonedPartWayLeavesTheTargetAsItWas) {
    struct Case {
        const char* name;
        std::function<std::string(Place&)> prepare;  // the target
        std::string made;                            // the file begin() creates, if any
    } cases[] = {
        {"new file", [](Place& p) { return p.path("new.csv"); }, "new.csv"},
        {"existing file", [](Place& p) { return p.put("old.csv", OLD, 0640); }, ""},
        {"hard link",
         [](Place& p) {
             p.put("a.csv", OLD);
             ::link(p.path("a.csv").c_str(), p.path("b.csv").c_str());
             return p.path("a.csv");
         },
         ""},
        {"dangling link",
         [](Place& p) {
             ::symlink("made.csv", p.path("link.csv").c_str());
             return p.path("link.csv");
         },
         "made.csv"},
    };
    for (const Case& c : cases) {
        // Both ways of giving up start from a fresh tree.
        for (bool explicitly : {true, false}) {
            Place place;
            const std::string target = c.prepare(place);
            const auto before = snapshot(place.base());
            {
                // The inner block ends the writer's life before the last snapshot, which is what
                // the by-scope half tests.
                TextFileWriter file;
                ASSERT_TRUE(file.begin(target)) << c.name;
                ASSERT_TRUE(file.write(BIG)) << c.name;
                // Stops in the middle of a line, so the writer is given up with an unfinished one.
                ASSERT_TRUE(file.write("0001,")) << c.name;
                auto during = snapshot(place.base());
                // A file made by begin must still be empty at this point; it is then taken out so
                // that the rest can be compared with the first snapshot.
                if (!c.made.empty()) {
                    EXPECT_EQ(during[place.path(c.made)].data, "") << c.name;
                    during.erase(place.path(c.made));
                }
                EXPECT_EQ(during, before) << c.name << ": the old contents while writing";
                if (explicitly) {
                    file.abandon();
                    // Finishing after abandon must report failure, not bring the save back.
                    EXPECT_FALSE(file.finish()) << c.name;
                }
            }
            EXPECT_EQ(snapshot(place.base()), before) << c.name << (explicitly ? "" : ", by scope");
        }
    }
}

TEST(TextFile, LineFeedsBecomeCrLfAndNothingElseChanges) {
    using namespace std::string_literals;
    Place place;
    // The s suffix keeps the text past its NUL byte. The last three bytes are not valid UTF-8 and
    // must pass unchanged.
    const std::string text = "0001,+1.000\n\n\r\nx\0y\n\x96\xBE\xFF"s;
    const std::string expected = "0001,+1.000\r\n\r\n\r\r\nx\0y\r\n\x96\xBE\xFF"s;
    ASSERT_EQ(write_text_file(place.path("out.csv"), text), 0);
    EXPECT_EQ(read_bytes(place.path("out.csv")), expected);

    ASSERT_EQ(write_text_file(place.path("empty.csv"), ""), 0);
    EXPECT_EQ(read_bytes(place.path("empty.csv")), "");

    // Longer than one buffer of the conversion, over a longer old file.
    place.put("long.csv", std::string(300000, 'o'));
    // 200000 bytes that become 250000, still fewer than the 300000 of the old file, so a missing
    // cut would show.
    std::string lines;
    for (int i = 0; i < 50000; ++i) lines += "abc\n";
    ASSERT_EQ(write_text_file(place.path("long.csv"), lines), 0);
    EXPECT_EQ(read_bytes(place.path("long.csv")), crlf(lines));

    // A line longer than that buffer, and line ends at its edges.
    for (size_t length : {65533u, 65534u, 65535u, 200000u}) {
        // With length 65535, the first CR and LF land at offsets 65535 and 65536 of the output,
        // one on each side of a 64 KiB boundary; the neighbouring lengths shift the pair by a byte
        // or two.
        const std::string line = std::string(length, 'y') + "\n\n" + std::string(length, 'z');
        ASSERT_EQ(write_text_file(place.path("line.csv"), line), 0) << length;
        // Compared inside EXPECT_TRUE so that a failure does not print hundreds of kilobytes.
        EXPECT_TRUE(read_bytes(place.path("line.csv")) == crlf(line)) << length;
    }
}

TEST(WriteCrlf, WritesToADescriptorAndReportsFailure) {
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    // Six bytes fit in the pipe's buffer, so the write needs no reader running beside it.
    ASSERT_EQ(write_crlf(pipe_ends[1], "a\nb\n"), 0);
    ::close(pipe_ends[1]);
    char buffer[16] = {};
    ssize_t n = ::read(pipe_ends[0], buffer, sizeof buffer);
    ::close(pipe_ends[0]);
    EXPECT_EQ(std::string(buffer, n > 0 ? n : 0), "a\r\nb\r\n");

    // An invalid descriptor must be reported as a failure, as must the device below, which refuses
    // data as if it were full.
    EXPECT_EQ(write_crlf(-1, "a\n"), 1);
    int full = ::open("/dev/full", O_WRONLY);
    if (full >= 0) {
        EXPECT_EQ(write_crlf(full, "a\n"), 1);
        ::close(full);
    }
}

TEST(SameFile, NamesOfOneFileAreTheSameFile) {
    Place place;
    place.put("a.nc", "x");
    // Same bytes as a.nc but another file: the answer must rest on identity, not on contents.
    place.put("other.nc", "x");
    ::link(place.path("a.nc").c_str(), place.path("hard.nc").c_str());
    ::symlink("a.nc", place.path("soft.nc").c_str());
    EXPECT_TRUE(same_file(place.path("a.nc"), place.path("a.nc")));
    EXPECT_TRUE(same_file(place.path("hard.nc"), place.path("a.nc")));
    EXPECT_TRUE(same_file(place.path("soft.nc"), place.path("a.nc")));
    EXPECT_TRUE(same_file(place.base() + "/./a.nc", place.path("a.nc")));
    EXPECT_FALSE(same_file(place.path("other.nc"), place.path("a.nc")));
    // Equal names are not enough when there is no file behind them.
    EXPECT_FALSE(same_file(place.path("missing.nc"), place.path("missing.nc")));
}

// A writer that a signal interrupts again and again (no SA_RESTART) sees EINTR and short
// writes on a pipe; every byte must still arrive, in order.
std::atomic<int> alarms{0};
// The count is there to prove later that signals arrived; the interruption itself is what matters.
void count_alarm(int) { ++alarms; }

TEST(TextFile, InterruptedWritesToAPipeLoseNothing) {
    Place place;
    const std::string fifo = place.path("pipe.csv");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opened without blocking because no writer exists yet; the flag is then cleared so that the
    // drain thread waits for data.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ::fcntl(reader, F_SETFL, 0);
    // A FIFO that has had no writer reads as ended, so one is held open until the save
    // is done; the drain then sees the end only after every byte of the save.
    const int held_writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(held_writer, 0);
    std::string text;
    // 40000 lines of 32 bytes, 1320000 once converted, far more than a pipe normally holds, so the
    // writer has to block many times.
    for (int i = 0; i < 40000; ++i) text += "0001,2901234,2007/07/01, +5.250\n";

    struct sigaction action {}, saved {};
    action.sa_handler = count_alarm;  // no SA_RESTART: blocked writes return early
    ::sigaction(SIGALRM, &action, &saved);
    // The signal is blocked before the thread starts, because a thread inherits the mask of its
    // creator. Unblocking it here afterwards leaves this thread as the one that takes the alarms.
    sigset_t alarm_only;
    sigemptyset(&alarm_only);
    sigaddset(&alarm_only, SIGALRM);
    ::pthread_sigmask(SIG_BLOCK, &alarm_only, nullptr);  // the reader never takes it
    std::string received;
    std::thread drain([&] {
        // Small reads with a pause between them keep the pipe full and the writer waiting.
        char buffer[512];
        for (;;) {
            const ssize_t n = ::read(reader, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            received.append(buffer, static_cast<size_t>(n));
            ::usleep(20);
        }
    });
    ::pthread_sigmask(SIG_UNBLOCK, &alarm_only, nullptr);
    // First alarm after 1000 microseconds, then one every 1000.
    struct itimerval every_ms = {{0, 1000}, {0, 1000}}, off = {};
    ::setitimer(ITIMER_REAL, &every_ms, nullptr);

    // Called directly, not in a child, so that the timer's signals hit the thread doing the save.
    const int status = write_text_file(fifo, text);

    ::setitimer(ITIMER_REAL, &off, nullptr);
    ::close(held_writer);
    // Joined after the held writer is closed; before that the drain would wait for an end that
    // could not come.
    drain.join();
    ::close(reader);
    ::sigaction(SIGALRM, &saved, nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_GT(alarms.load(), 0) << "the write was never interrupted";
    EXPECT_TRUE(received == crlf(text)) << received.size() << " of " << crlf(text).size() << " bytes";
}

// The save runs in a traced child that is killed at the first system-call stop (each
// call stops on entry and on exit) that kill_here picks.
struct KilledSave {
    bool finished = false;  // the save ended before kill_here picked a stop
    // Stays -1 for a child that was killed; it has a meaning only together with finished.
    int status = -1;
    bool linked = false;    // the temporary had been given its name
    bool renamed = false;   // the rename over the target had run
};

struct SyscallStop {
    int seen;  // 1 for the first stop
    bool entry;
    // On an exit stop, the call that was entered last.
    long call;
};

// Some architectures, such as arm64, have no plain rename call, hence the check for its constant.
bool is_rename(long nr) {
#ifdef SYS_rename
    if (nr == SYS_rename) return true;
#endif
    return nr == SYS_renameat || nr == SYS_renameat2;
}

// Steps the child from one system-call stop to the next, noting links and renames on the way,
// until the predicate picks a stop or the child ends. The child is reaped in either case.
KilledSave save_killed_when(const std::function<bool(const SyscallStop&)>& kill_here, Save save,
                            const std::string& path, const std::string& text) {
    const pid_t child = ::fork();
    if (child == 0) {
        // After asking to be traced, the child stops itself, so the parent can set the options
        // before the save makes its first call.
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(100);
        ::raise(SIGSTOP);
        ::_exit(save_text(save, path, text));
    }
    KilledSave result;
    int status = 0;
    ::waitpid(child, &status, 0);
    // No stop means the child has already ended, as with status 100 when tracing is refused.
    if (!WIFSTOPPED(status)) return {true, exit_code(status)};
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    // The information given at an exit stop does not include the call number, so it is kept from
    // the entry.
    long last_call = -1;
    int signal = 0;
    for (int seen = 0;;) {
        ::ptrace(PTRACE_SYSCALL, child, nullptr, signal);
        signal = 0;
        ::waitpid(child, &status, 0);
        if (!WIFSTOPPED(status)) {
            result.finished = true;
            result.status = exit_code(status);
            return result;
        }
        // PTRACE_O_TRACESYSGOOD adds 0x80 to the signal of system-call stops. Any other stop is a
        // real signal, which is passed on at the next resume and does not count as a stop.
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            signal = WSTOPSIG(status);
            continue;
        }
        __ptrace_syscall_info info {};
        ::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info);
        const bool entry = info.op == PTRACE_SYSCALL_INFO_ENTRY;
        if (entry) {
            last_call = static_cast<long>(info.entry.nr);
        } else {
            // Noted at the exit, since at the entry the call has not taken effect yet.
            result.linked |= last_call == SYS_linkat;
            result.renamed |= is_rename(last_call);
        }
        if (kill_here({++seen, entry, last_call})) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return result;
        }
    }
}

// Between the link and the rename the finished temporary has its short name.
void expect_linked_temporary(std::map<std::string, Entry> left, const std::string& where) {
    // The caller has removed the target, so the temporary must be the sole entry left.
    ASSERT_EQ(left.size(), 1u) << where;
    EXPECT_EQ(left.begin()->second.data, crlf(NEW)) << where;
    // A short name shows that it was not built from the target's, which may already be 255 bytes
    // long.
    EXPECT_LT(fs::path(left.begin()->first).filename().string().size(), 20u) << where;
}

void check_kills(Save how) {
    Place place;
    const std::string target = place.path("old.csv");
    // Clears a temporary left by the previous kill and restores the old file, so each kill starts
    // from the same state.
    const auto start_over = [&] {
        for (const auto& entry : fs::directory_iterator(place.base())) fs::remove(entry.path());
        place.put("old.csv", OLD, 0640);
    };
    const Entry old_file{'f', 0640, ::geteuid(), ::getegid(), 1, OLD};
    Entry new_file = old_file;
    new_file.data = crlf(NEW);

    // The n-th stop for n = 1, 2, ... until a save runs to its end. The child's count of
    // calls may vary by a few from run to run (its allocator), so the link window is
    // checked by the call below.
    int kills = 0, kept_old = 0;
    // The upper bound keeps the loop finite should the save never run to its end.
    for (int stop = 1; stop < 10000; ++stop) {
        start_over();
        const KilledSave save = save_killed_when(
            [stop](const SyscallStop& at) { return at.seen == stop; }, how, target, NEW);
        if (save.finished) {
            if (save.status == 100) GTEST_SKIP() << "ptrace is not permitted here";
            EXPECT_EQ(save.status, 0);
            EXPECT_EQ(read_bytes(target), crlf(NEW));
            break;
        }
        ++kills;
        const std::string where = "killed at stop " + std::to_string(stop);
        std::map<std::string, Entry> left = snapshot(place.base());
        // If the target is gone, the lookup yields an empty entry that equals neither file, so a
        // moment without any target fails as well.
        EXPECT_EQ(left[target], save.renamed ? new_file : old_file) << where;
        left.erase(target);
        // Between these two calls the temporary has a name and outlives the process; at the other
        // stops nothing may remain beside the target.
        if (save.linked && !save.renamed) {
            expect_linked_temporary(left, where);
        } else {
            EXPECT_TRUE(left.empty()) << where << ", left "
                                      << (left.empty() ? "" : left.begin()->first);
        }
        kept_old += !save.renamed;
    }
    // Guards against a loop that passes without testing much: there must be more than ten kills
    // before the rename and at least one after it.
    EXPECT_GT(kept_old, 10) << "kills before the rename";
    EXPECT_GT(kills, kept_old) << "kills after the rename";

    // Both edges of the window are found by the call itself, so they are hit whatever the number
    // of calls before them.
    const struct {
        const char* where;
        std::function<bool(const SyscallStop&)> kill_here;
    } windows[] = {
        {"the exit of linkat", [](const SyscallStop& at) { return !at.entry && at.call == SYS_linkat; }},
        {"the entry of the rename", [](const SyscallStop& at) { return at.entry && is_rename(at.call); }},
    };
    for (const auto& window : windows) {
        start_over();
        const KilledSave save = save_killed_when(window.kill_here, how, target, NEW);
        // A save that ended without reaching the chosen call would leave nothing to check here.
        ASSERT_FALSE(save.finished) << window.where << " never came";
        EXPECT_TRUE(save.linked && !save.renamed) << window.where;
        std::map<std::string, Entry> left = snapshot(place.base());
        EXPECT_EQ(left[target], old_file) << window.where;
        left.erase(target);
        expect_linked_temporary(left, window.where);
    }
}

TEST(TextFile, AKillAtAnyStepLeavesTheOldFileWholeAndNoTemporary) { check_kills(Save::Whole); }

// Killed between the pieces of a streamed text too, the old file stays whole.
TEST(TextFileWriter, AKillAtAnyStepLeavesTheOldFileWholeAndNoTemporary) {
    check_kills(Save::Streamed);
}

}  // namespace
