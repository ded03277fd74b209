// Cold start to the first frame, headless: the time from spawning a process to
// its end, for the small app of ColdStart/ColdStartApp.cpp (a window with a
// 44-point bar image, 20 labels, 10 image views and 5 buttons, launched by its
// delegate's class name, laid out, drawn and composed into the screen's first
// frame) against the bare program of ColdStart/ColdStartBare.cpp (the pinned
// fonts and Cairo set up, the same images and texts drawn into a 640 x 1136
// image). Each program ends as soon as its frame is made and checked; a program
// that fails its check fails the benchmark. Goal: the app within 1.5 times the
// bare program.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ColdStart/ColdStartScreen.h"

extern char** environ;

namespace {

void writePNG(const std::string& path, int size, int height, uint32_t color, bool disc) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgba(cr, ((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0, (color & 0xFF) / 255.0, 1);
    if (disc) {
        cairo_arc(cr, size / 2.0, height / 2.0, size / 2.0 - 2, 0, 6.283185307179586);
        cairo_fill(cr);
    } else {
        cairo_paint(cr);
    }
    cairo_destroy(cr);
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
}

// The image files both programs read, written once into a folder of their own.
class ImageFolder {
public:
    ImageFolder() {
        char pattern[] = "/tmp/wayminder-cold-start-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        path_ = pattern;
        writePNG(path_ + "/" + cold_start::kBar.file, 640, 88, cold_start::kBarColor, false);
        int i = 0;
        for (const auto& icon : cold_start::icons()) {
            writePNG(path_ + "/" + icon.file, cold_start::kIconPixels, cold_start::kIconPixels,
                     0x204080u + static_cast<uint32_t>(i++) * 0x140C00u, true);
        }
    }
    ~ImageFolder() { std::filesystem::remove_all(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

const ImageFolder& imageFolder() {
    static ImageFolder folder;
    return folder;
}

double seconds(const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; }

// Spawns the program on the image folder and waits for it to end, once per
// iteration; an exit other than 0 stops the benchmark with an error. Besides
// the time to its end, the CPU time the program used (user and system, in
// milliseconds per run), which a busy machine disturbs less.
void spawnEachIteration(benchmark::State& state, const char* program) {
    std::string folder = imageFolder().path();
    char* argv[] = {const_cast<char*>(program), folder.data(), nullptr};
    double cpu = 0;
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("cannot spawn the program");
            return;
        }
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the program did not make its frame");
            return;
        }
        cpu += seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }
    state.counters["child_cpu_ms"] = benchmark::Counter(cpu * 1e3, benchmark::Counter::kAvgIterations);
}

void BM_ColdStartSmallApp(benchmark::State& state) { spawnEachIteration(state, COLD_START_APP); }
BENCHMARK(BM_ColdStartSmallApp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ColdStartBareCairo(benchmark::State& state) { spawnEachIteration(state, COLD_START_BARE); }
BENCHMARK(BM_ColdStartBareCairo)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
