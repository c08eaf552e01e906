// hills_fps: frames per second of the real hills and of the serial floor
// (hills_floor: the picture's generation, then a shared-memory put and a
// round trip to the server, raw Xlib) in a private X server (Xvfb,
// 1024 x 768 x 24), against the compute floor (the generation alone, no
// display). Each run lets the program warm up, then reads which frame the
// window shows at the start and at the end of a timed stretch (the program
// stopped with SIGSTOP while the screen is read, that time left out); the
// generator says which frame it is. The X RECORD extension counts the image
// puts that reach the server meanwhile. Prints one table with the median,
// minimum and maximum of the runs, and the time of Paint on the software
// device against the generation alone. Given another build of hills
// (OTHER), each run measures it right after the first one, in the same
// server, and the table gains its row and the median of the pairs' ratios:
// two builds compared side by side, as this machine's speed drifts.
//
// Then every display side by side, each run taking each in turn: 24-bit
// with shared memory, 16- and 30-bit screens, a server without MIT-SHM, one
// over TCP in another IPC namespace (plain puts, as a remote one), and
// Wayland (a headless sway, read back through screenshots), each with the
// serial floor where one applies (X11), the bytes the program writes a
// frame (/proc's count of its writes) and the image puts the server counts.
// HILLS_FPS_DISPLAYS=only measures that table alone; HILLS_FPS_WHICH=16-bit,TCP
// (words of the displays' names) only those beside the 24-bit one.
//
// Usage: hills_fps HILLS FLOOR [seconds per run, default 5] [runs, default 5] [OTHER]
#include <signal.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frames_shown.h"
#include "hill/hill_image.h"
#include "hill/random.h"
#include "shades.h"
#include "support/memory_device.h"
#include "support/put_counter.h"

namespace {

using Clock = std::chrono::steady_clock;

// Moves the search forward to the frame the image shows; -1 if none.
long FindFrame(reference::FrameSearch& search, const test::Image& image) {
  const long frame = search.Find([&image](int x, int y) { return image.At(x, y); });
  return frame > 0 ? frame : -1;
}

// Sleeps for `seconds`, reading the counter's records meanwhile.
void SleepCounting(double seconds, test::PutCounter& counter) {
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  while (Clock::now() < end) {
    counter.Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  counter.Pump();
}

struct Sampler {
  test::Process& process;
  test::XClient& x;
  unsigned long window;

  std::optional<test::Image> Stopped() {
    process.Signal(SIGSTOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    return x.Grab(window);
  }
};

struct Measure {
  double framesPerSecond = 0;
  double putsPerFrame = -1;  // -1 when the server does not record
};

Measure MeasureOnce(const std::string& binary, const std::string& title, double seconds, const test::VirtualX& server) {
  test::XClient x(server.display());
  test::Process process({binary}, server.Env());
  const unsigned long window = x.FindWindow(title, std::chrono::seconds(20));
  if (window == 0) {
    std::fprintf(stderr, "no window from %s\n", binary.c_str());
    return {};
  }
  test::PutCounter counter(server.display());
  SleepCounting(1.0, counter);  // warm-up
  Sampler sampler{process, x, window};
  reference::FrameSearch search;
  auto first = sampler.Stopped();
  const long from = first ? FindFrame(search, *first) : -1;
  counter.Pump();
  counter.puts = 0;
  process.Signal(SIGCONT);
  const auto start = Clock::now();
  SleepCounting(seconds, counter);
  process.Signal(SIGSTOP);
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  SleepCounting(0.03, counter);  // what the program sent before it stopped reaches the server
  auto last = x.Grab(window);
  counter.Pump();
  const long puts = counter.puts;
  const long to = last ? FindFrame(search, *last) : -1;
  process.Signal(SIGCONT);
  process.Signal(SIGTERM);
  process.Wait(std::chrono::seconds(5));
  if (from < 0 || to < 0) {
    std::fprintf(stderr, "%s: a sample showed none of the generator's frames\n", binary.c_str());
    return {};
  }
  Measure m;
  m.framesPerSecond = static_cast<double>(to - from) / elapsed;
  if (counter.ok() && to > from) {
    m.putsPerFrame = static_cast<double>(puts) / static_cast<double>(to - from);
  }
  return m;
}

struct Figures {
  double median, min, max;
};

Figures Summarise(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.front(), values.back()};
}

// Microseconds per frame of `f`, the median of several timed stretches.
template <class F>
double MicrosPerFrame(F f) {
  std::vector<double> runs;
  for (int run = 0; run < 7; ++run) {
    constexpr int kFrames = 200;
    const auto start = Clock::now();
    for (int i = 0; i < kFrames; ++i) {
      f();
    }
    runs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kFrames);
  }
  return Summarise(runs).median;
}

// ---- Every display side by side: other depths, no shared memory, TCP, Wayland ----

// The bytes a process has written so far (to its sockets, nearly all), or -1.
long WrittenBytes(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  for (std::string key; io >> key;) {
    long value = 0;
    io >> value;
    if (key == "wchar:") {
      return value;
    }
  }
  return -1;
}

struct DisplayMeasure {
  double framesPerSecond = 0;
  double putsPerFrame = -1;   // -1 where nothing counts them
  double bytesPerFrame = -1;  // written by the program
};

// As FindFrame, on a screen of `bits` a channel: each pixel read back taken
// to those bits first (green has one more than red and blue at depth 16).
long FindFrameAt(reference::FrameSearch& search, const test::Image& image, int bits) {
  const long frame = search.Find([&image, bits](int x, int y) { return reference::AsShown(image.At(x, y), bits); });
  return frame > 0 ? frame : -1;
}

// One timed stretch of a running program, read off what it shows before and
// after (`grab`, while it is stopped, `settle` seconds after it stopped).
DisplayMeasure Timed(test::Process& process, const std::function<std::optional<test::Image>()>& grab, double seconds,
                     double settle, int bits, test::PutCounter* counter, const std::string& what) {
  const auto wait = [&](double s) {
    if (counter != nullptr) {
      SleepCounting(s, *counter);
    } else {
      std::this_thread::sleep_for(std::chrono::duration<double>(s));
    }
  };
  wait(1.0);  // warm-up
  reference::FrameSearch search(bits);
  process.Signal(SIGSTOP);
  wait(settle);
  auto first = grab();
  const long from = first ? FindFrameAt(search, *first, bits) : -1;
  const long writtenBefore = WrittenBytes(process.pid());
  if (counter != nullptr) {
    counter->Pump();
    counter->puts = 0;
  }
  process.Signal(SIGCONT);
  const auto start = Clock::now();
  wait(seconds);
  process.Signal(SIGSTOP);
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  wait(settle);  // what the program sent before it stopped reaches the display
  auto last = grab();
  const long writtenAfter = WrittenBytes(process.pid());
  const long to = last ? FindFrameAt(search, *last, bits) : -1;
  process.Signal(SIGCONT);
  if (from < 0 || to < 0) {
    std::fprintf(stderr, "%s: a sample showed none of the generator's frames\n", what.c_str());
    return {};
  }
  DisplayMeasure m;
  m.framesPerSecond = static_cast<double>(to - from) / elapsed;
  if (counter != nullptr && counter->ok() && to > from) {
    m.putsPerFrame = static_cast<double>(counter->puts) / static_cast<double>(to - from);
  }
  if (writtenBefore >= 0 && writtenAfter >= writtenBefore && to > from) {
    m.bytesPerFrame = static_cast<double>(writtenAfter - writtenBefore) / static_cast<double>(to - from);
  }
  return m;
}

DisplayMeasure MeasureOnX(const std::string& binary, const std::string& title, double seconds,
                          const test::VirtualX& server, int bits) {
  test::XClient x(server.display());
  test::Process process({binary}, server.Env());
  const unsigned long window = x.FindWindow(title, std::chrono::seconds(20));
  if (window == 0) {
    std::fprintf(stderr, "no window from %s\n", binary.c_str());
    return {};
  }
  test::PutCounter counter(server.display());
  // The lambdas are named: clang-format 14 and 19 lay out a lambda among
  // other arguments differently.
  const auto grab = [&] { return x.Grab(window); };
  const DisplayMeasure m = Timed(process, grab, seconds, 0.03, bits, &counter, binary);
  process.Signal(SIGTERM);
  process.Wait(std::chrono::seconds(5));
  return m;
}

// A headless sway of its own (pixman, one 800 x 600 output that the window
// fills), screenshots through its screen-copy protocol (grim).
class Sway {
 public:
  Sway() {
    char dir[] = "/tmp/hills_bench_sway_XXXXXX";
    if (mkdtemp(dir) == nullptr) {
      return;
    }
    dir_ = dir;
    std::ofstream(dir_ + "/config") << "output HEADLESS-1 resolution 800x600\ndefault_border none\nxwayland disable\n";
    std::vector<std::string> argv = {"sway", "--config", dir_ + "/config"};
    if (geteuid() == 0) {
      // sway refuses to run as root: it runs as nobody, in a directory of nobody's.
      if (chown(dir_.c_str(), 65534, 65534) != 0) {
        return;
      }
      argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    process_ = std::make_unique<test::Process>(
        argv, std::vector<std::string>{"XDG_RUNTIME_DIR=" + dir_, "HOME=" + dir_, "WLR_BACKENDS=headless",
                                       "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1"});
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (socket_.empty() && Clock::now() < end && process_->Running()) {
      for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("wayland-") && !name.ends_with(".lock")) {
          socket_ = name;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~Sway() {
    process_.reset();
    if (!dir_.empty()) {
      std::filesystem::remove_all(dir_);
    }
  }
  bool ok() const { return !socket_.empty(); }
  std::vector<std::string> Env() const { return {"WAYLAND_DISPLAY=" + socket_, "XDG_RUNTIME_DIR=" + dir_}; }
  std::optional<test::Image> Shot() const {
    const std::string shot = dir_ + "/shot.ppm";
    return test::Run({"grim", "-t", "ppm", shot}, Env()) == 0 ? test::ReadPpm(shot) : std::nullopt;
  }

 private:
  std::string dir_;
  std::string socket_;
  std::unique_ptr<test::Process> process_;
};

DisplayMeasure MeasureOnWayland(const std::string& binary, double seconds, const Sway& sway) {
  test::Process process({binary}, sway.Env());
  // Its first frame on the output.
  const auto end = Clock::now() + std::chrono::seconds(20);
  bool shown = false;
  while (!shown && Clock::now() < end && process.Running()) {
    const auto shot = sway.Shot();
    shown = shot && shot->width >= 178 && shot->height >= 178 && bench::WhiteOutside(*shot);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!shown) {
    std::fprintf(stderr, "%s shows nothing under sway\n", binary.c_str());
    return {};
  }
  const auto shot = [&] { return sway.Shot(); };
  DisplayMeasure m = Timed(process, shot, seconds, 0.1, 8, nullptr, binary);
  m.bytesPerFrame = -1;  // libwayland's sendmsg is not in /proc's count (and the pixels go by shared memory)
  process.Signal(SIGTERM);
  process.Wait(std::chrono::seconds(5));
  return m;
}

double Median(std::vector<double> values) {
  if (values.empty()) {
    return 0;
  }
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Every display measured in each run, one after the other (the program, the
// other build where given, the serial floor where one applies): a table of
// medians, with each display's rate against the 24-bit one's of the same
// run, pair by pair.
void EveryDisplay(const std::string& hills, const std::string& floorBinary, double seconds, int runs,
                  const char* other) {
  struct Display {
    const char* name;
    test::ServerOptions options;
    int bits;
  };
  const Display displays[] = {
      {"X11 24-bit, shared memory", {"1024x768x24", {}, false}, 8},
      {"X11 16-bit", {"1024x768x16", {}, false}, 5},
      {"X11 30-bit", {"1024x768x30", {}, false}, 8},
      {"X11 24-bit, no MIT-SHM", {"1024x768x24", {"-extension", "MIT-SHM"}, false}, 8},
      {"X11 24-bit over TCP (no shared memory)", {"1024x768x24", {}, true}, 8},
  };
  constexpr std::size_t kX = std::size(displays);
  std::vector<std::unique_ptr<test::VirtualX>> servers;
  for (const Display& d : displays) {
    servers.push_back(std::make_unique<test::VirtualX>(d.options));
    if (!servers.back()->ok()) {
      std::fprintf(stderr, "Xvfb for %s did not start\n", d.name);
    }
  }
  Sway sway;
  if (!sway.ok()) {
    std::fprintf(stderr, "sway did not start: no Wayland figure\n");
  }
  constexpr const char* kTitle = "Direct3D (DX9) - Full Screen";
  struct Row {
    std::vector<double> fps, floor, puts, bytes, other, pairs, against24;
  };
  std::vector<Row> rows(kX + 1);
  // HILLS_FPS_WHICH: words of the displays' names to measure (all by default; the first display, the 24-bit one
  // the others are held against, always).
  const char* which = std::getenv("HILLS_FPS_WHICH");
  const auto chosen = [which](const std::string& name) {
    if (which == nullptr || *which == '\0') {
      return true;
    }
    std::stringstream words(which);
    for (std::string word; std::getline(words, word, ',');) {
      if (!word.empty() && name.find(word) != std::string::npos) {
        return true;
      }
    }
    return false;
  };
  for (int run = 0; run < runs; ++run) {
    for (std::size_t i = 0; i <= kX; ++i) {
      if (i > 0 && !chosen(i < kX ? displays[i].name : "Wayland")) {
        continue;
      }
      DisplayMeasure m;
      if (i < kX) {
        if (!servers[i]->ok()) {
          continue;
        }
        m = MeasureOnX(hills, kTitle, seconds, *servers[i], displays[i].bits);
        if (other != nullptr) {
          rows[i].other.push_back(MeasureOnX(other, kTitle, seconds, *servers[i], displays[i].bits).framesPerSecond);
        }
        rows[i].floor.push_back(
            MeasureOnX(floorBinary, "hills floor", seconds, *servers[i], displays[i].bits).framesPerSecond);
      } else {
        if (!sway.ok()) {
          continue;
        }
        m = MeasureOnWayland(hills, seconds, sway);
        if (other != nullptr) {
          rows[i].other.push_back(MeasureOnWayland(other, seconds, sway).framesPerSecond);
        }
      }
      rows[i].fps.push_back(m.framesPerSecond);
      rows[i].puts.push_back(m.putsPerFrame);
      rows[i].bytes.push_back(m.bytesPerFrame);
      if (other != nullptr && m.framesPerSecond > 0) {
        rows[i].pairs.push_back(rows[i].other.back() / m.framesPerSecond);
      }
      if (!rows[0].fps.empty() && rows[0].fps.back() > 0) {
        rows[i].against24.push_back(m.framesPerSecond / rows[0].fps.back());
      }
    }
  }
  std::printf(
      "| display | hills, frames/s | serial floor, frames/s | hills / floor | hills / 24-bit shm, pair by pair |"
      " image puts a frame | bytes written a frame |%s\n",
      other != nullptr ? " other build, frames/s | other / hills, pair by pair |" : "");
  std::printf("|---|---|---|---|---|---|---|%s\n", other != nullptr ? "---|---|" : "");
  for (std::size_t i = 0; i <= kX; ++i) {
    const Row& r = rows[i];
    if (r.fps.empty()) {
      continue;
    }
    const double fps = Median(r.fps);
    const double floorFps = Median(r.floor);
    char floorText[32] = "none applies";
    char ratio[32] = "";
    if (!r.floor.empty()) {
      std::snprintf(floorText, sizeof floorText, "%.0f", floorFps);
      std::snprintf(ratio, sizeof ratio, "%.2f", floorFps > 0 ? fps / floorFps : 0.0);
    }
    const double puts = Median(r.puts);
    const double bytes = Median(r.bytes);
    char putsText[32] = "";
    char bytesText[32] = "";
    if (puts >= 0) {
      std::snprintf(putsText, sizeof putsText, "%.3f", puts);
    }
    if (bytes >= 0) {
      std::snprintf(bytesText, sizeof bytesText, "%.0f", bytes);
    }
    std::printf("| %s | %.0f (%.0f–%.0f) | %s | %s | %.2f | %s | %s |",
                i < kX ? displays[i].name : "Wayland (sway, headless, pixman)", fps,
                *std::min_element(r.fps.begin(), r.fps.end()), *std::max_element(r.fps.begin(), r.fps.end()), floorText,
                ratio, Median(r.against24), putsText, bytesText);
    if (other != nullptr) {
      std::printf(" %.0f | %.2f |", Median(r.other), Median(r.pairs));
    }
    std::printf("\n");
  }
  std::printf("(%d runs of %.1f s on each display, taken in turn; Xvfb 1024x768, sway's output 800x600)\n", runs,
              seconds);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s HILLS FLOOR [seconds] [runs]\n", argv[0]);
    return 2;
  }
  const double seconds = argc > 3 ? std::atof(argv[3]) : 5.0;
  const int runs = argc > 4 ? std::atoi(argv[4]) : 5;
  const char* const chosen = std::getenv("HILLS_FPS_DISPLAYS");
  const bool displaysOnly = chosen != nullptr && std::string(chosen) == "only";
  if (!bench::ShadesMatchHillImage(20)) {
    std::fprintf(stderr, "the benchmark's shade generator disagrees with HillImage\n");
    return 1;
  }

  if (displaysOnly) {
    EveryDisplay(argv[1], argv[2], seconds, runs, argc > 5 ? argv[5] : nullptr);
    return 0;
  }
  test::VirtualX server("1024x768x24");
  if (!server.ok()) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  const char* const other = argc > 5 ? argv[5] : nullptr;
  constexpr const char* kTitle = "Direct3D (DX9) - Full Screen";
  std::vector<double> program, floor, puts, others, pairs;
  for (int run = 0; run < runs; ++run) {
    const Measure m = MeasureOnce(argv[1], kTitle, seconds, server);
    program.push_back(m.framesPerSecond);
    puts.push_back(m.putsPerFrame);
    if (other != nullptr) {
      others.push_back(MeasureOnce(other, kTitle, seconds, server).framesPerSecond);
      pairs.push_back(program.back() > 0 ? others.back() / program.back() : 0.0);
    }
    floor.push_back(MeasureOnce(argv[2], "hills floor", seconds, server).framesPerSecond);
  }

  // Paint on the software device (presenting nowhere) against the generation alone.
  double paint = 0;
  {
    test::MemoryDevice device;
    hillImage.SetDevice(device.device);
    paint = MicrosPerFrame([] { hillImage.Paint(); });
  }
  std::uint32_t state = 1;
  bench::Shades shades{};
  const double alone = MicrosPerFrame([&] { bench::GenerateShades(state, shades); });
  const double compute = alone > 0 ? 1e6 / alone : 0.0;

  const Figures p = Summarise(program);
  const Figures f = Summarise(floor);
  const Figures u = Summarise(puts);
  std::printf("| figure | median | min | max |\n|---|---|---|---|\n");
  std::printf("| hills, frames/s | %.0f | %.0f | %.0f |\n", p.median, p.min, p.max);
  if (other != nullptr) {
    const Figures o = Summarise(others);
    const Figures r = Summarise(pairs);
    std::printf("| %s, frames/s | %.0f | %.0f | %.0f |\n", other, o.median, o.min, o.max);
    std::printf("| %s / hills, pair by pair | %.2f | %.2f | %.2f |\n", other, r.median, r.min, r.max);
  }
  std::printf("| serial floor, frames/s | %.0f | %.0f | %.0f |\n", f.median, f.min, f.max);
  std::printf("| compute floor, frames/s | %.0f | | |\n", compute);
  std::printf("| hills / serial floor | %.2f | | |\n", f.median > 0 ? p.median / f.median : 0.0);
  std::printf("| hills / compute floor | %.2f | | |\n", compute > 0 ? p.median / compute : 0.0);
  if (u.median >= 0) {
    std::printf("| image puts per frame of hills | %.3f | %.3f | %.3f |\n", u.median, u.min, u.max);
  } else {
    std::printf("| image puts per frame of hills | (the server has no RECORD) | | |\n");
  }
  std::printf("| Paint on the software device, us/frame | %.1f | | |\n", paint);
  std::printf("| generation alone, us/frame | %.1f | | |\n", alone);
  std::printf("| Paint / generation | %.2f | | |\n", alone > 0 ? paint / alone : 0.0);
  std::printf("(%d runs of %.1f s each, Xvfb 1024x768x24)\n", runs, seconds);
  std::printf("\nEvery display, side by side:\n\n");
  EveryDisplay(argv[1], argv[2], seconds, runs, other);
  return 0;
}
