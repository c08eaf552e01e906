// hills_first_frame HILLS [RUNS]: the time from the start of the process to
// its first frame on the screen, in one X server, RUNS times (20 unless
// told): the median, the least and the most, and how many shared libraries
// the running program has mapped. The first frame is on the screen when the
// pixel (10, 10) of the screen, outside the picture, is the frame's white
// (the server's root is black, and so is the window's background).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/x_server.h"

namespace {

bool WhiteAt(Display* display, int x, int y) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) {
    return false;
  }
  const bool white = (XGetPixel(image, 0, 0) & 0xFFFFFFu) == 0xFFFFFFu;
  XDestroyImage(image);
  return white;
}

// The shared libraries process `pid` has mapped.
std::size_t LibrariesOf(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::set<std::string> libraries;
  for (std::string line; std::getline(maps, line);) {
    const auto slash = line.find('/');
    if (slash != std::string::npos && line.find(".so", slash) != std::string::npos) {
      libraries.insert(line.substr(slash));
    }
  }
  return libraries.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: hills_first_frame HILLS [RUNS]\n");
    return 2;
  }
  const std::string binary = argv[1];
  const int runs = argc > 2 ? std::stoi(argv[2]) : 20;
  test::VirtualX server(test::ServerOptions{"1024x768x24", {"-br"}, false});
  if (!server.ok()) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  Display* display = XOpenDisplay(server.display().c_str());
  if (display == nullptr) {
    return 1;
  }
  std::vector<double> times;
  std::size_t libraries = 0;
  for (int run = 0; run < runs; ++run) {
    while (WhiteAt(display, 10, 10)) {  // the last run's window still going
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto start = std::chrono::steady_clock::now();
    test::Process program({binary}, server.Env());
    bool shown = false;
    while (!shown && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
      shown = WhiteAt(display, 10, 10);
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!shown) {
      std::fprintf(stderr, "run %d: no frame within 10 s\n", run + 1);
      return 1;
    }
    times.push_back(ms);
    libraries = LibrariesOf(program.pid());
    program.Signal(SIGTERM);
    program.Wait(std::chrono::seconds(5));
  }
  XCloseDisplay(display);
  std::sort(times.begin(), times.end());
  const double median =
      times.size() % 2 == 1 ? times[times.size() / 2] : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2;
  std::printf(
      "time to the first frame, %d runs in one X server: median %.1f ms (%.1f-%.1f); %zu shared libraries "
      "mapped\n",
      runs, median, times.front(), times.back(), libraries);
  return 0;
}
