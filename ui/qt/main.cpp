// The viewer: one window on one Argo profile file.
#include <QApplication>

#include <cstdio>
#include <string>
#include <thread>

#include "client/reader_client.h"
#include "client/reader_pool.h"
#include "ui/main_window.h"
#include "ui/qt/command_line.h"
#include "ui/qt/display_guard.h"
#include "ui/qt/netcdf_on_demand.h"
#include "ui/qt/qt_services.h"

int main(int argc, char** argv) {
    const CommandLine command = parse_command_line(argc, argv);
    switch (command.action) {
        // A text that could not be written (a full disk, a closed pipe) is no success.
        case CommandLine::Action::Help:
            return std::fputs(help_text().c_str(), stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
        case CommandLine::Action::Version:
            return std::fputs(version_text().c_str(), stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
        case CommandLine::Action::Usage:
            std::fprintf(stderr, "velmo: %s\n%s", command.problem.c_str(), usage_text().c_str());
            return EXIT_USAGE;
        case CommandLine::Action::ExportPng: {
            // Painted and written here, before any application object: no display, no
            // platform plugin.
            const PngExportResult result = export_png(*command.file, command.png, command.view);
            if (result.exit_code != 0)
                std::fprintf(stderr, "velmo: %s\n%s", result.message.c_str(),
                             result.usage ? usage_text().c_str() : "");
            return result.exit_code;
        }
        case CommandLine::Action::Figure: {
            // As --export-png: drawn by Cairo here, before any application object.
            const FigureResult result = run_figure(*command.file, command.figure, command.view);
            if (!result.warning.empty()) std::fprintf(stderr, "velmo: %s\n", result.warning.c_str());
            if (result.exit_code != 0)
                std::fprintf(stderr, "velmo: %s\n%s", result.message.c_str(),
                             result.usage ? usage_text().c_str() : "");
            return result.exit_code;
        }
        case CommandLine::Action::Run: break;
    }

    // The first reader loads its libraries while Qt sets itself up: a file read by readers
    // then finds it ready, not starting, when its load begins.
    ReaderPool readers;
    readers.keep_ready(VIEWER_READERS_AT_START);
    // A whole classic file is loaded in this process: libnetcdf is loaded beside Qt's
    // set-up too, rather than at the load's first call. Any other file never needs it here.
    std::jthread netcdf_loading;
    if (command.file && is_classic_format_and_whole(*command.file))
        netcdf_loading = std::jthread([] { load_netcdf(); });

    // Qt reads options of its own from the command line; the viewer's file name must not
    // be taken for one, so Qt sees the program name alone.
    static int qt_argc = 1;
    static char* qt_argv[] = {argv[0], nullptr};
    const auto application = open_application(qt_argc, qt_argv);
    QApplication::setApplicationName(QStringLiteral("velmo"));
    QApplication::setApplicationVersion(QStringLiteral(VELMO_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("velmo"));
    QApplication::setWindowIcon(velmo_icon());

    QtServices services;
    return run_main_window(services, command.file, &readers, command.view);
}
