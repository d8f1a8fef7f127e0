// One full paint of the main window into the client's framebuffer, under Qt's offscreen
// platform, with the longest profile of the max float file selected.

#include <QApplication>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "bench/bench.h"
#include "ui/app.h"
#include "ui/main_window.h"
#include "ui/paint.h"
#include "ui/qt/qt_services.h"
#include "ui/qt/qt_surface.h"

namespace {

// The real services, with the open dialog and the confirmation answered as a user would.
class BenchServices : public QtServices {
public:
    explicit BenchServices(std::string path) : path_(std::move(path)) {}
    std::optional<std::string> open_file_dialog(const FileDialogSettings&) override {
        return path_;
    }
    int message_box(bool, std::string_view, std::string_view, BoxIcon, BoxButtons,
                    std::string_view) override {
        return ANSWER_OK;
    }

private:
    std::string path_;
};

QApplication& application() {
    static int argc = 1;
    static char name[] = "velmo_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // The benchmark chooses the platform; the program itself never does.
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QApplication(argc, argv);
    }();
    return *app;
}

struct PaintFixture {
    explicit PaintFixture(const std::string& path) : services(path), app(services) {}
    bool prepare() {
        const WindowPlacement window = main_window_placement(services.screen_width(), services.screen_height());
        if (!services.create_main_window(window, app)) return false;
        if (run_open_sequence(app) != OpenOutcome::Continue) return false;
        services.show_main_window();
        QApplication::processEvents();
        if (!select_longest_profile(app.viewer)) return false;
        ClientWidget* client = services.client();
        if (client == nullptr) return false;
        framebuffer = blank_framebuffer(client->width(), client->height());
        surface = std::make_unique<FramebufferSurface>(framebuffer, glyphs);
        return true;
    }

    BenchServices services;
    App app;
    QImage framebuffer;
    GlyphRenderer glyphs;  // kept from paint to paint, as the client keeps its own
    std::unique_ptr<FramebufferSurface> surface;
};

PaintFixture* paint_fixture() {
    static PaintFixture* fixture = [] {
        application();
        auto* f = new PaintFixture(bench_inputs().max_float);
        return f->prepare() ? f : nullptr;
    }();
    return fixture;
}

}  // namespace

void register_paint_benchmarks(const BenchInputs&) {
    configure(
        benchmark::RegisterBenchmark(
            "paint_main_window",
            [](benchmark::State& state) {
                PaintFixture* f = paint_fixture();
                if (f == nullptr) {
                    state.SkipWithError("the window could not be opened on the max float file");
                    return;
                }
                for (auto _ : state) {
                    paint_main_window(f->app, *f->surface);
                    benchmark::DoNotOptimize(f->framebuffer.constBits());
                }
                // So the painted picture can be looked at: VELMO_BENCH_PAINT_PNG=file.png
                if (const char* png = std::getenv("VELMO_BENCH_PAINT_PNG"))
                    f->framebuffer.save(png);
            }),
        benchmark::kMillisecond);
}
