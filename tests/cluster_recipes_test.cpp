// Runs the README's two ways of sharing an archive out on the real engines, on this
// machine: GNU parallel over ssh to an sshd on the loopback under two logins, and a Slurm
// array job on a one-node cluster. Every daemon is the test's own, with its files in the
// test's temporary folder, and ends with the test.

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/child_processes.h"
#include "tests/nc_fixture.h"
#include "tests/test_text.h"

namespace fs = std::filesystem;

namespace {

// The programs each recipe needs, as Debian installs them, and their packages.
struct Needed {
    const char* path;
    const char* package;
};
const std::vector<Needed> PARALLEL_OVER_SSH = {
    {"/usr/bin/parallel", "parallel"},
    {"/usr/sbin/sshd", "openssh-server"},
    {"/usr/bin/ssh", "openssh-client"},
    {"/usr/bin/ssh-keygen", "openssh-client"},
};
const std::vector<Needed> SLURM = {
    {"/usr/sbin/munged", "munge"},       {"/usr/sbin/slurmctld", "slurmctld"},
    {"/usr/sbin/slurmd", "slurmd"},      {"/usr/bin/sbatch", "slurm-client"},
    {"/usr/bin/sinfo", "slurm-client"},  {"/usr/bin/scontrol", "slurm-client"},
};

// Why the recipe cannot run here; "" when it can.
std::string missing(const std::vector<Needed>& needed) {
    for (const Needed& n : needed) {
        if (::access(n.path, X_OK) != 0)
            return std::string("no ") + n.path + " (package " + n.package + ", installed by scripts/setup.sh --test)";
    }
    return "";
}

// The CSV files of a folder by name, with their bytes.
std::map<std::string, std::string> holdings(const fs::path& dir) {
    std::map<std::string, std::string> found;
    if (!fs::is_directory(dir)) return found;
    for (const auto& entry : fs::directory_iterator(dir)) found[entry.path().filename()] = read_bytes(entry.path());
    return found;
}

std::string short_hostname() {
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    const std::string full = name;
    return full.substr(0, full.find('.'));
}

class ClusterRecipes : public ::testing::Test {
protected:
    void SetUp() override {
        if (::getuid() != 0) {
            GTEST_SKIP() << "sshd and the Slurm daemons run as root here, and this test runs as uid " << ::getuid();
        }
        std::string pattern = (fs::temp_directory_path() / "cluster_recipes_test.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        // Orphans of the daemons (sessions, job steps) come here, so that none escapes the check below.
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    }

    void TearDown() override {
        if (folder_.empty()) return;
        // In the reverse of their start: sshd; or slurmd, slurmctld, munged.
        for (auto d = daemons_.rbegin(); d != daemons_.rend(); ++d) {
            if (d->pid <= 0) continue;
            EXPECT_TRUE(end_child(d->pid)) << d->name << " did not end of SIGTERM";
        }
        std::vector<std::string> left;
        wait_for([&] { return (left = children_left()).empty(); }, 10);
        std::string named;
        for (const std::string& process : left) named += "\n  " + process;
        EXPECT_TRUE(left.empty()) << "still running after the daemons ended:" << named;
        end_children_left();
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
        if (HasFailure()) {
            for (const auto& entry : fs::directory_iterator(folder_)) {
                if (entry.path().extension() == ".log")
                    std::cerr << "--- " << entry.path().filename().string() << "\n" << read_bytes(entry.path());
            }
        }
        fs::remove_all(folder_);
    }

    std::string in_folder(const std::string& name) const { return (folder_ / name).string(); }

    // Runs a short command (a key maker, a Slurm client) to its end, its output in NAME.out.
    Finished run_tool(const std::string& name, Command command, double bound_seconds = 30) {
        return run_child(command, in_folder(name + ".out"), in_folder(name + ".err"), bound_seconds);
    }

    // Starts a daemon kept in the foreground and waits until `ready`. False, with the
    // reason as a failure, when it ended or was not ready within the bound.
    bool start_daemon(const std::string& name, const Command& command, const std::function<bool()>& ready) {
        const std::string output = in_folder(name + "-output.log");
        const pid_t pid = start_child(command, output);
        if (pid < 0) {
            ADD_FAILURE() << "cannot start " << command.argv[0];
            return false;
        }
        daemons_.push_back({name, pid});
        bool ended = false;
        const bool up = wait_for([&] { return (ended = ::waitpid(pid, nullptr, WNOHANG) == pid) || ready(); }, 30);
        if (ended) daemons_.back().pid = -1;
        if (ended || !up) ADD_FAILURE() << name << (ended ? " ended as it started" : " was not ready within 30 s");
        return up && !ended;
    }

    // Five small classic files of different contents and a text file named .nc, listed in
    // files.txt as f1 f2 bad f3 f4 f5: the bad one shares parallel's second command of
    // two files, and the third of three Slurm tasks, with a good one.
    std::vector<std::string> write_archive(NcFixture& f) {
        std::vector<std::string> files;
        for (int i = 1; i <= 5; ++i) {
            const ArgoContents contents{.n_prof = static_cast<size_t>(i + 1), .n_levels = 3, .packed = i % 2 == 0};
            files.push_back(write_argo(f, std::string("f").append(std::to_string(i)).append(".nc"), contents));
        }
        files.insert(files.begin() + 2, f.plain_file("bad.nc", "text\n"));
        std::ofstream list(folder_ / "files.txt");
        for (const std::string& file : files) list << file << "\n";
        return files;
    }

    // What `velmo-csv levels FILES --out-dir` writes when run here on all of them at once.
    std::map<std::string, std::string> written_locally(const std::vector<std::string>& files) {
        Command local{{VELMO_CSV, "levels"}};
        local.argv.insert(local.argv.end(), files.begin(), files.end());
        local.argv.insert(local.argv.end(), {"--out-dir", in_folder("local")});
        const Finished r = run_tool("local", local, 60);
        EXPECT_EQ(r.exit_code, 5) << "one of the files is bad\n" << r.err;
        std::map<std::string, std::string> written = holdings(folder_ / "local");
        EXPECT_EQ(written.size(), 5u) << "one output for each good file";
        return written;
    }

    // The directory of the built velmo-csv first, so that a recipe's plain `velmo-csv` is it.
    static std::string path_with_velmo_csv(const std::string& rest) {
        return fs::path(VELMO_CSV).parent_path().string() + ":" + rest;
    }

    // sshd on 127.0.0.1 with a host key and an authorised user key made here, and an ssh
    // configuration naming it node1 and node2. The configuration's path; "" on failure.
    std::string start_sshd() {
        for (const char* key : {"host_key", "user_key"}) {
            const Finished made = run_tool(key, {{"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", in_folder(key)}});
            if (made.exit_code != 0) {
                ADD_FAILURE() << "ssh-keygen: " << made.err;
                return "";
            }
        }
        fs::copy_file(in_folder("user_key.pub"), in_folder("authorized_keys"));
        const int port = free_loopback_port();
        std::ofstream(in_folder("sshd_config"))
            << "Port " << port << "\nListenAddress 127.0.0.1\n"
            << "HostKey " << in_folder("host_key") << "\nAuthorizedKeysFile " << in_folder("authorized_keys") << "\n"
            << "PasswordAuthentication no\nKbdInteractiveAuthentication no\nPermitRootLogin prohibit-password\n"
            << "UsePAM no\nStrictModes no\nPidFile " << in_folder("sshd.pid") << "\n"
            << "SetEnv PATH=" << path_with_velmo_csv("/usr/bin:/bin") << "\n";
        // sshd's own folder for the unprivileged part of each connection, as its service makes it.
        fs::create_directories("/run/sshd");

        std::istringstream host_key(read_bytes(in_folder("host_key.pub")));
        std::string type, key;
        host_key >> type >> key;
        std::ofstream(in_folder("known_hosts")) << "[127.0.0.1]:" << port << " " << type << " " << key << "\n";
        std::ofstream(in_folder("ssh_config"))
            << "Host node1 node2\n  HostName 127.0.0.1\n  Port " << port << "\n  User root\n"
            << "  IdentityFile " << in_folder("user_key") << "\n  IdentitiesOnly yes\n"
            << "  UserKnownHostsFile " << in_folder("known_hosts") << "\n  StrictHostKeyChecking yes\n"
            << "  BatchMode yes\n";

        const Command sshd{{"/usr/sbin/sshd", "-D", "-f", in_folder("sshd_config"), "-E", in_folder("sshd.log")}};
        if (!start_daemon("sshd", sshd, [port] { return accepts_on_loopback(port); })) return "";
        return in_folder("ssh_config");
    }

    // munged with a key of its own; the path of its socket, "" on failure.
    std::string start_munged() {
        const fs::path dir = folder_ / "munge";
        fs::create_directory(dir);
        fs::permissions(dir, fs::perms::owner_all);
        const std::string key = (dir / "munge.key").string();
        write_bytes(key, read_bytes_of_random(1024));
        fs::permissions(key, fs::perms::owner_read);
        const std::string socket = (dir / "socket").string();
        // --force: its socket lies in a 0700 folder that only root may reach, as every
        // client here is root.
        const Command munged{{"/usr/sbin/munged", "--foreground", "--force", "--key-file=" + key, "--socket=" + socket,
                              "--pid-file=" + (dir / "munged.pid").string(), "--log-file=" + in_folder("munged.log"),
                              "--seed-file=" + (dir / "seed").string()}};
        if (!start_daemon("munged", munged, [&] { return fs::is_socket(socket); })) return "";
        return socket;
    }

    static std::string read_bytes_of_random(size_t count) {
        std::string bytes(count, '\0');
        std::ifstream("/dev/urandom", std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(count));
        return bytes;
    }

    // A one-node cluster on 127.0.0.1 of this machine's processors; false on failure.
    bool start_slurm(int cpus) {
        const std::string socket = start_munged();
        if (socket.empty()) return false;
        const std::string host = short_hostname();
        const int controller_port = free_loopback_port();
        int node_port = free_loopback_port();
        while (node_port == controller_port) node_port = free_loopback_port();
        fs::create_directory(folder_ / "state");
        fs::create_directory(folder_ / "spool");
        slurm_conf_ = in_folder("slurm.conf");
        std::ofstream(slurm_conf_)
            << "ClusterName=velmo\nSlurmctldHost=" << host << "(127.0.0.1)\n"
            << "SlurmctldPort=" << controller_port << "\nSlurmdPort=" << node_port << "\n"
            << "SlurmUser=root\nAuthType=auth/munge\nAuthInfo=socket=" << socket << "\n"
            << "ProctrackType=proctrack/linuxproc\nTaskPlugin=task/none\n"
            // Processors only: with memory a resource too, a job given none takes the whole node.
            << "SelectType=select/cons_tres\nSelectTypeParameters=CR_CPU\n"
            << "JobAcctGatherType=jobacct_gather/none\nMpiDefault=none\n"
            << "StateSaveLocation=" << in_folder("state") << "\nSlurmdSpoolDir=" << in_folder("spool") << "\n"
            << "SlurmctldPidFile=" << in_folder("slurmctld.pid") << "\nSlurmdPidFile=" << in_folder("slurmd.pid") << "\n"
            << "SlurmctldLogFile=" << in_folder("slurmctld.log") << "\nSlurmdLogFile=" << in_folder("slurmd.log") << "\n"
            << "NodeName=" << host << " NodeAddr=127.0.0.1 CPUs=" << cpus << " State=UNKNOWN\n"
            << "PartitionName=main Nodes=" << host << " Default=YES MaxTime=INFINITE State=UP\n";

        const std::vector<std::string> env = {"SLURM_CONF=" + slurm_conf_};
        if (!start_daemon("slurmctld", {{"/usr/sbin/slurmctld", "-D", "-f", slurm_conf_}, env},
                          [controller_port] { return accepts_on_loopback(controller_port); }))
            return false;
        return start_daemon("slurmd", {{"/usr/sbin/slurmd", "-D", "-f", slurm_conf_}, env}, [&] {
            return run_tool("sinfo", {{"/usr/bin/sinfo", "-h", "-o", "%t"}, env}, 10).out == "idle\n";
        });
    }

    struct Daemon {
        std::string name;
        pid_t pid;
    };
    fs::path folder_;
    std::vector<Daemon> daemons_;
    std::string slurm_conf_;
};

struct JoblogRow {
    std::string host, command;
    int exit_value;
};

// The rows of parallel's --joblog after its heading: Seq Host Starttime JobRuntime Send
// Receive Exitval Signal Command, separated by tabs.
std::vector<JoblogRow> joblog_rows(const std::string& text) {
    std::vector<JoblogRow> rows;
    const std::vector<std::string> lines = lines_of(text);
    for (size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> fields;
        std::istringstream line(lines[i]);
        for (std::string field; std::getline(line, field, '\t');) fields.push_back(field);
        if (fields.size() != 9) {
            rows.push_back({"<not a joblog row: " + lines[i] + ">", "", -1});
            continue;
        }
        rows.push_back({fields[1], fields[8], std::atoi(fields[6].c_str())});
    }
    return rows;
}

TEST_F(ClusterRecipes, GnuParallelOverSshToTwoLogins) {
    if (const std::string why = missing(PARALLEL_OVER_SSH); !why.empty()) GTEST_SKIP() << why;
    NcFixture f;
    const std::map<std::string, std::string> expected = written_locally(write_archive(f));
    const std::string ssh_config = start_sshd();
    ASSERT_NE(ssh_config, "");

    // The README's line, with ssh told where node1 and node2 are.
    const std::string out = in_folder("csv");
    const Command parallel{{"/usr/bin/parallel", "--ssh", "ssh -F " + ssh_config, "--sshlogin", "1/node1,1/node2",
                            "--max-args", "2", "--joblog", "velmo-csv.log",
                            "velmo-csv", "levels", "{}", "--out-dir", out, "::::", "files.txt"},
                           {}, folder_.string()};
    const Finished r = run_tool("parallel", parallel, 120);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 1) << "one command of three failed\n" << r.err;
    EXPECT_NE(r.err.find("bad.nc: "), std::string::npos) << r.err;
    EXPECT_EQ(holdings(out), expected);

    const std::vector<JoblogRow> rows = joblog_rows(read_bytes(in_folder("velmo-csv.log")));
    EXPECT_EQ(rows.size(), 3u);
    std::set<std::string> hosts;
    for (const JoblogRow& row : rows) {
        SCOPED_TRACE(row.command);
        hosts.insert(row.host);
        EXPECT_EQ(row.exit_value, row.command.find("bad.nc") != std::string::npos ? 5 : 0);
    }
    EXPECT_EQ(hosts, (std::set<std::string>{"node1", "node2"}));
}

TEST_F(ClusterRecipes, SlurmArrayJobWithSbatchWait) {
    if (const std::string why = missing(SLURM); !why.empty()) GTEST_SKIP() << why;
    NcFixture f;
    const std::map<std::string, std::string> expected = written_locally(write_archive(f));
    const int cpus = static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN));
    ASSERT_TRUE(start_slurm(cpus));

    // The README's script with three tasks that fit this machine together.
    const std::string out = in_folder("csv");
    std::ofstream(in_folder("velmo-csv.sh"))
        << "#!/bin/bash\n#SBATCH --job-name=velmo-csv\n#SBATCH --array=0-2\n"
        << "#SBATCH --cpus-per-task=" << std::max(1, cpus / 3) << "\n"
        << "#SBATCH --output=velmo-csv-%A_%a.log\n"
        << "mapfile -t share < <(awk -v n=\"$SLURM_ARRAY_TASK_COUNT\" -v k=\"$SLURM_ARRAY_TASK_ID\" \\\n"
        << "    '(NR - 1) % n == k' files.txt)\n"
        << "exec velmo-csv levels \"${share[@]}\" --out-dir " << out << "\n";
    const std::vector<std::string> env = {"SLURM_CONF=" + slurm_conf_,
                                          "PATH=" + path_with_velmo_csv(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")};
    const Finished r = run_tool("sbatch", {{"/usr/bin/sbatch", "--wait", "velmo-csv.sh"}, env, folder_.string()}, 120);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 5) << "the highest exit status of the tasks\n" << r.out << r.err;
    EXPECT_EQ(holdings(out), expected);

    std::smatch submitted;
    ASSERT_TRUE(std::regex_search(r.out, submitted, std::regex("Submitted batch job (\\d+)"))) << r.out;
    const std::string job = submitted[1];
    // The third task holds bad.nc and f5: it failed with status 5 and its log names the
    // bad file; the other two completed.
    const Finished shown = run_tool("scontrol", {{"/usr/bin/scontrol", "-o", "show", "job", job}, env});
    std::map<std::string, std::string> outcome_of_task;
    for (const std::string& line : lines_of(shown.out)) {
        std::smatch m;
        if (std::regex_search(line, m, std::regex("ArrayTaskId=(\\d+) .*JobState=(\\S+) .*ExitCode=(\\S+)")))
            outcome_of_task[m[1]] = std::string(m[2]) + " " + std::string(m[3]);
    }
    EXPECT_EQ(outcome_of_task, (std::map<std::string, std::string>{
                                   {"0", "COMPLETED 0:0"}, {"1", "COMPLETED 0:0"}, {"2", "FAILED 5:0"}}))
        << shown.out << shown.err;
    const std::string bad_task_log = read_bytes(in_folder("velmo-csv-" + job + "_2.log"));
    EXPECT_NE(bad_task_log.find("bad.nc: "), std::string::npos) << bad_task_log;
    EXPECT_EQ(read_bytes(in_folder("velmo-csv-" + job + "_0.log")).find("bad.nc"), std::string::npos);
}

}  // namespace
