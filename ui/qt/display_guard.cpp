#include "ui/qt/display_guard.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "base/posix_io.h"
#include "ui/qt/command_line.h"

namespace {

int saved_stderr = -1;
QtMessageHandler qt_handler = nullptr;

std::string environment_summary() {
    std::string summary;
    auto add = [&](const char* name, bool say_when_unset) {
        const char* value = std::getenv(name);
        if (!summary.empty() && ((value && *value) || say_when_unset)) summary += ", ";
        if (value && *value) summary += std::string(name) + "=" + value;
        else if (say_when_unset) summary += std::string(name) + " is not set";
    };
    add("DISPLAY", true);
    add("WAYLAND_DISPLAY", false);
    add("QT_QPA_PLATFORM", false);
    return summary;
}

// A failed write to standard error has nowhere to be reported.
void write_all(int fd, const std::string& text) { ::write_all(fd, text.data(), text.size()); }

// Only a fatal message needs us; it is the platform plugin's, since nothing else in the
// start-up is fatal.
void on_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        if (qt_handler) qt_handler(type, context, message);
        return;
    }
    if (saved_stderr >= 0) ::dup2(saved_stderr, STDERR_FILENO);
    write_all(STDERR_FILENO, no_display_text(environment_summary()));
    ::_exit(1);
}

}  // namespace

std::unique_ptr<QApplication> open_application(int& argc, char** argv) {
    // What the start-up prints goes to a file first, and on to stderr only if it succeeds.
    std::fflush(stderr);
    FILE* captured = std::tmpfile();
    saved_stderr = ::dup(STDERR_FILENO);
    if (captured && saved_stderr >= 0) ::dup2(::fileno(captured), STDERR_FILENO);
    qt_handler = qInstallMessageHandler(on_message);

    auto application = std::make_unique<QApplication>(argc, argv);

    qInstallMessageHandler(qt_handler);
    std::fflush(stderr);
    if (saved_stderr >= 0) {
        ::dup2(saved_stderr, STDERR_FILENO);
        ::close(saved_stderr);
        saved_stderr = -1;
    }
    if (captured) {
        std::rewind(captured);
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, captured)) > 0;)
            write_all(STDERR_FILENO, std::string(buffer, n));
        std::fclose(captured);
    }
    return application;
}
