/*
 * Starts the running test binary again through setpriv as uid and gid 65534, waits for it and
 * turns its wait status into one number. The rerun of a single test builds on this with a gtest
 * filter naming the test now running.
 */
#include "tests/as_nobody.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

int run_self_as_nobody(const std::vector<std::string>& args,
                       const std::vector<std::string>& environment) {
    // The program is passed as an inherited descriptor, so uid 65534 needs no way through
    // the folders that hold the build.
    const int self = ::open("/proc/self/exe", O_RDONLY);
    if (self < 0) return -1;
    std::vector<std::string> words = {"setpriv", "--reuid=65534", "--regid=65534",
                                      "--clear-groups", "/proc/self/fd/" + std::to_string(self)};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<std::string> variables = environment;
    // The caller's entries stand before the inherited ones, so getenv finds them first where a
    // name comes twice.
    for (char** entry = environ; *entry != nullptr; ++entry) variables.emplace_back(*entry);

    std::vector<char*> argv, envp;
    // argv and envp point into these strings, so words and variables must not change from here on.
    for (std::string& word : words) argv.push_back(word.data());
    for (std::string& variable : variables) envp.push_back(variable.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == 0) {
        ::execvpe("setpriv", argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(self);
    if (child < 0) return -1;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    // A child killed by signal 9 gives 137; 127 can mean that setpriv was not found.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void rerun_test_as_nobody() {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter =
        std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    EXPECT_EQ(run_self_as_nobody({filter}), 0) << "the test as uid " << NOBODY;
}
