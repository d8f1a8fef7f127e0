#pragma once
// The application object: the one viewer with its buttons, menu and save path, and the
// window events routed to dispatch and painting.

#include <string>

#include "core/browse.h"
#include "ui/controls.h"
#include "ui/figure_window.h"
#include "ui/services.h"

struct App : WindowEvents, FigureWindowEvents {
    explicit App(WindowServices& window_services)
        : services(window_services), reader_wait(window_services) {
        viewer.dataset.reader.wait = &reader_wait;
    }

    WindowServices& services;
    ServicesReaderWait reader_wait;  // reads in the reader process wait in the window
    Viewer viewer;
    ControlSet controls;
    bool menu_attached = false;
    std::string save_path;  // native; shared by both save flows, proposed by every save dialog
    bool released = false;  // the arrays were given back; nothing may read them any more
    FigureWindowState figure_window;

    void on_command(int id) override;        // dispatch_command
    void on_key(Key key, KeyModifiers held) override;  // dispatch_key
    void on_paint(Surface& surface) override;  // paint_main_window
    void on_destroy() override;               // end_message_loop(0)
    void on_figure_resize(int width, int height, double scale) override;  // figure_window_resized
    void on_figure_closed() override;                                     // figure_window_closed
    void on_figure_key(Key key, KeyModifiers held) override;              // dispatch_key
};
