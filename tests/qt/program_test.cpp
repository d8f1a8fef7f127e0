// The built viewer as a program: its options, and no display, in a controlled environment.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/nc_fixture.h"

namespace {

// Runs the viewer as a child process and checks what a shell would see: its exit status, standard
// output and standard error. Each test gives arguments and environment entries to run_velmo, which
// waits for the end and returns an Outcome. The cases cover help and version, wrong usage, a
// missing display and, where VELMO_BOX_PROBE is defined, the libraries loaded by the time of the
// first box. The default code of -1 equals none of the expected statuses 0, 1 and 64, so an
// Outcome left unfilled cannot pass for a normal end.
struct Outcome {
    bool exited = false;  // ended by itself, not by a signal
    int code = -1;
    QByteArray out, err;
};

// Every display variable is removed first; `set` adds back what the case wants. With
// `out_file` standard output goes to that file.
Outcome run_velmo(const QStringList& arguments, const std::vector<std::pair<QString, QString>>& set,
                  const QString& out_file = {}) {
    // A copy of the test's own environment, so a variable that is neither removed nor set below
    // still reaches the viewer.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE",
                             "QT_SCALE_FACTOR"})
        environment.remove(QString::fromLatin1(name));
    // Must follow the removal, or a case that sets DISPLAY would lose it again. An entry replaces
    // an inherited value of the same name.
    for (const auto& [name, value] : set) environment.insert(name, value);
    QProcess process;
    process.setProcessEnvironment(environment);
    // Has to be set before the start. The output then bypasses the pipe, so `out` stays empty for
    // such a run.
    if (!out_file.isEmpty()) process.setStandardOutputFile(out_file);
    process.start(QStringLiteral(VELMO_PROGRAM), arguments);
    Outcome outcome;
    // False after 60 seconds, and also when the program could not be started.
    if (!process.waitForFinished(60000)) {
        process.kill();
        // Waits for the killed child to be gone before QProcess is destroyed.
        process.waitForFinished();
        ADD_FAILURE() << "velmo did not end";
        return outcome;
    }
    // The exit code means something only after a normal exit, so `exited` is kept beside it.
    outcome.exited = process.exitStatus() == QProcess::NormalExit;
    outcome.code = process.exitCode();
    outcome.out = process.readAllStandardOutput();
    outcome.err = process.readAllStandardError();
    return outcome;
}

// A malformed byte decodes to U+FFFD, which encodes as three bytes: a lone 0xFF comes back as EF
// BF BD, and the comparison fails.
bool is_utf8(const QByteArray& bytes) { return QString::fromUtf8(bytes).toUtf8() == bytes; }

// An X display number with no server behind it.
QString free_display() {
    // A local X server keeps a socket named X and its display number here. With X99 present and
    // X100 missing, the result is ":100".
    for (int n = 99; n < 200; ++n)
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
            return QStringLiteral(":%1").arg(n);
    return QStringLiteral(":199");
}

TEST(VelmoProgram, HelpAndVersionNeedNoDisplay) {
    const Outcome help = run_velmo({QStringLiteral("--help")}, {});
    EXPECT_TRUE(help.exited);
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(is_utf8(help.out));
    EXPECT_TRUE(QString::fromUtf8(help.out).startsWith(QStringLiteral(u"使い方: velmo [OPTIONS] [FILE]\n")))
        << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("--version"));
    EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();

    // The short option must give the same bytes as the long one.
    EXPECT_EQ(run_velmo({QStringLiteral("-h")}, {}).out, help.out);

    const Outcome version = run_velmo({QStringLiteral("--version")}, {});
    EXPECT_EQ(version.code, 0);
    EXPECT_TRUE(version.out.startsWith("velmo " VELMO_VERSION "\nreaders: ")) << version.out.toStdString();
    EXPECT_TRUE(version.err.isEmpty());
}

// /dev/full can be opened, but writes to it fail for lack of space. Status 1 therefore needs the
// program to notice that its text did not get out, which may show only when buffered output is
// flushed.
TEST(VelmoProgram, HelpAndVersionThatCannotBeWrittenFail) {
    for (const QString& option : {QStringLiteral("--help"), QStringLiteral("--version")}) {
        const Outcome outcome = run_velmo({option}, {}, QStringLiteral("/dev/full"));
        EXPECT_TRUE(outcome.exited) << option.toStdString();
        EXPECT_EQ(outcome.code, 1) << option.toStdString();
    }
}

TEST(VelmoProgram, WrongUsageGivesTheUsageOnStderrAndStatus64) {
    // The fourth case is one empty argument, not an empty list. The --qc cases cover a word, a
    // repeated value, no value and a trailing comma, the last behind another option.
    const std::vector<QStringList> cases = {
        {QStringLiteral("--frobnicate")},
        {QStringLiteral("-x"), QStringLiteral("file.nc")},
        {QStringLiteral("one.nc"), QStringLiteral("two.nc")},
        {QString()},
        {QStringLiteral("--qc=bad"), QStringLiteral("file.nc")},
        {QStringLiteral("--qc=1,1"), QStringLiteral("file.nc")},
        {QStringLiteral("--qc="), QStringLiteral("file.nc")},
        {QStringLiteral("--export-png"), QStringLiteral("out.png"), QStringLiteral("--qc=1,"),
         QStringLiteral("file.nc")},
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        const Outcome outcome = run_velmo(arguments, {});
        EXPECT_TRUE(outcome.exited);
        EXPECT_EQ(outcome.code, 64);
        EXPECT_TRUE(outcome.out.isEmpty());
        EXPECT_TRUE(outcome.err.contains("usage: velmo [--help | --version | [OPTIONS] [--] FILE]"))
            << outcome.err.toStdString();
    }
}

// One line in both languages, status 1, and no abort whatever the platform plugin met.
TEST(VelmoProgram, NoDisplayEndsWithOneLineAndStatus1) {
    // Has to outlive the loop below, because the cases hold its path and the folder is deleted
    // with this object.
    QTemporaryDir runtime;  // a Wayland socket folder with no compositor
    ASSERT_TRUE(runtime.isValid());
    struct Case {
        const char* name;
        std::vector<std::pair<QString, QString>> set;
    };
    std::vector<Case> cases = {
        {"nothing set", {}},
        {"stale DISPLAY", {{QStringLiteral("DISPLAY"), free_display()}}},
        {"Wayland without compositor",
         {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland")},
          {QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("velmo-test-none")},
          {QStringLiteral("XDG_RUNTIME_DIR"), runtime.path()}}},
        {"Wayland session without compositor",
         {{QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland")},
          {QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("velmo-test-none")},
          {QStringLiteral("XDG_RUNTIME_DIR"), runtime.path()}}},
    };
    // Under xvfb-run the server wants its cookie; without it the connection is refused.
    const QString display = qEnvironmentVariable("DISPLAY");
    // Added only if the test itself has a display and an authority file. The replacement path
    // names a file that does not exist in the fresh folder.
    if (!display.isEmpty() && !qEnvironmentVariable("XAUTHORITY").isEmpty())
        cases.push_back({"refused by the X server",
                         {{QStringLiteral("DISPLAY"), display},
                          {QStringLiteral("XAUTHORITY"), runtime.filePath(QStringLiteral("none"))}}});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = run_velmo({QStringLiteral("file.nc")}, c.set);
        // Qt aborts when it can start no platform plugin; that would show here as an end by a
        // signal.
        EXPECT_TRUE(outcome.exited) << "ended by a signal";
        EXPECT_EQ(outcome.code, 1);
        EXPECT_TRUE(outcome.out.isEmpty());
        const QString err = QString::fromUtf8(outcome.err);
        // Counting newlines catches both a missing message and extra lines, such as Qt's own
        // complaints about the plugin.
        EXPECT_EQ(err.count(QLatin1Char('\n')), 1) << err.toStdString();
        EXPECT_TRUE(err.startsWith(QStringLiteral(u"velmo: ディスプレイに接続できません / cannot open a display (")))
            << err.toStdString();
    }
}

#ifdef VELMO_BOX_PROBE
// libnetcdf is loaded in the viewer for a file it reads itself, a whole classic file, and
// for no other before the first box: the probe ends the program once that box is painted,
// and the loader's own record tells what was loaded by then.
TEST(VelmoProgram, LibnetcdfIsLoadedBeforeTheBoxOnlyForAFileTheViewerReadsItself) {
    NcFixture f;
    const struct {
        const char* what;
        std::string path;
        bool loaded;
    } cases[] = {
        {"classic", write_argo(f, "classic.nc"), true},
        {"netCDF-4", write_argo(f, "netcdf4.nc", {}, NcFormat::Netcdf4), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so the "ld.*" search cannot find the record of the case
        // before.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString probe_out = dir.filePath(QStringLiteral("probe.txt"));
        // LD_PRELOAD puts the probe into the viewer. LD_DEBUG=libs makes the glibc loader log its
        // library searches and initialisations, and it adds the process id to the LD_DEBUG_OUTPUT
        // name, so process 1234 writes "ld.1234".
        const Outcome outcome = run_velmo(
            {QString::fromStdString(c.path)},
            {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")},
             {QStringLiteral("XDG_RUNTIME_DIR"), dir.path()},
             {QStringLiteral("LD_PRELOAD"), QStringLiteral(VELMO_BOX_PROBE)},
             {QStringLiteral("VELMO_PROBE_OUT"), probe_out},
             {QStringLiteral("LD_DEBUG"), QStringLiteral("libs")},
             {QStringLiteral("LD_DEBUG_OUTPUT"), dir.filePath(QStringLiteral("ld"))}});
        EXPECT_TRUE(outcome.exited && outcome.code == 0) << outcome.err.toStdString();
        QFile box(probe_out);
        ASSERT_TRUE(box.open(QIODevice::ReadOnly)) << "no box";
        EXPECT_TRUE(box.readAll().startsWith("box ")) << "no box";
        // One record for the viewer (its readers are started with an environment of their own).
        const QStringList records = QDir(dir.path()).entryList({QStringLiteral("ld.*")}, QDir::Files);
        // A child process that inherited these variables would leave a second record and make the
        // search below ambiguous.
        ASSERT_EQ(records.size(), 1) << records.join(QLatin1Char(' ')).toStdString();
        QFile record(dir.filePath(records[0]));
        ASSERT_TRUE(record.open(QIODevice::ReadOnly));
        const QByteArray loads = record.readAll();
        // Needed for the netCDF-4 case: an empty record names no library, and would pass the two
        // checks below without proving anything.
        ASSERT_TRUE(loads.contains("calling init: ")) << "an empty record";
        EXPECT_EQ(loads.contains("libnetcdf.so"), c.loaded);
        EXPECT_EQ(loads.contains("libhdf5"), c.loaded);
    }
}
#endif

}  // namespace
