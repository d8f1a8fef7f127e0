#pragma once
// Qt ends the program with abort() when its platform plugin cannot reach a display, after
// printing several lines of its own (and Xlib more). The guard turns that into one clear
// line and exit status 1; whatever the start-up printed otherwise is passed on.

#include <memory>

#include <QApplication>

// Makes the QApplication, or never returns: prints no_display_text and exits with 1.
std::unique_ptr<QApplication> open_application(int& argc, char** argv);
