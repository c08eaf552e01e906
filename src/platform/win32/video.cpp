// The window system in use: chosen (windowing/choice.h) and connected to on
// first use, watched for the display going away, disconnected at the end;
// and the program's lines for what stops it opening a window.
#include "win32/video.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "internal/one_line.h"
#include "process/signals.h"
#include "win32/window.h"
#include "windowing/choice.h"
#include "windowing/system.h"

namespace win32 {

namespace {

constinit const windowing::System* windowSystem = nullptr;
constinit bool failureReported = false;
constinit bool displayLost = false;
constinit bool lossReported = false;

// The program's words for its two ends that the display decides.
constexpr const char* kCannotOpen = "cannot open a window";
constexpr const char* kDisplayLost = "the connection to the display was lost";

bool Fail(const char* why) {
  platform::SayOnce(failureReported, "%s: %s", kCannotOpen, why);
  return false;
}

// Why no system could be chosen, as a line.
bool FailChoice(const windowing::Choice& choice) {
  char why[320];
  switch (choice.outcome) {
    case windowing::Choice::Outcome::Chosen:
      return true;
    case windowing::Choice::Outcome::NoneNamed:
      return Fail("neither DISPLAY nor WAYLAND_DISPLAY is set");
    case windowing::Choice::Outcome::Invisible:
      std::snprintf(why, sizeof why, "SDL's \"%s\" video driver shows no window", choice.name);
      return Fail(why);
    case windowing::Choice::Outcome::Unfindable:
      return Fail(choice.why);
    case windowing::Choice::Outcome::NoneUsable: {
      // What it would take: what the first system not found needs, else the
      // systems there are.
      char hint[96] = {};
      if (choice.lacking != nullptr) {
        std::snprintf(hint, sizeof hint, "%s needs %s", choice.lacking->name, choice.lacking->needs);
      } else {
        std::size_t used = 0;
        for (const windowing::System* system : windowing::Systems()) {
          used += static_cast<std::size_t>(
              std::snprintf(hint + used, sizeof hint - used, "%s%s", used == 0 ? "" : " or ", system->name));
          if (used >= sizeof hint) {
            break;
          }
        }
      }
      std::snprintf(why, sizeof why, "SDL_VIDEODRIVER=\"%.96s\" names no window system this program can show (%s)",
                    std::getenv("SDL_VIDEODRIVER"), hint);
      return Fail(why);
    }
  }
  return Fail("no window system could be chosen");
}

// A close signal that came while the window system was being reached: no
// window exists to close, and nothing failed. The program ends as a closed
// program does, through its normal exit.
[[noreturn]] void EndAsClosed() { std::exit(0); }

}  // namespace

bool EnsureVideo() {
  if (windowSystem != nullptr) {
    return !displayLost;
  }
  const windowing::Choice choice = windowing::ChooseSystem(windowing::Systems());
  if (choice.outcome != windowing::Choice::Outcome::Chosen) {
    return FailChoice(choice);
  }
  process::InstallCloseSignals();
  char refusal[224];
  if (!choice.system->Connect(refusal, sizeof refusal)) {
    if (process::CloseAsked()) {
      EndAsClosed();
    }
    return Fail(refusal);
  }
  windowSystem = choice.system;
  return true;
}

const windowing::System* WindowSystem() { return windowSystem; }

void CheckConnection() {
  if (windowSystem != nullptr && windowSystem->Lost()) {
    displayLost = true;
  }
}

void ReportCannotOpen(const char* why) { Fail(why); }

void ReportWindowRefused() {
  char why[256];
  if (windowSystem != nullptr && windowSystem->WhyNotMade(why, sizeof why)) {
    Fail(why);
    return;
  }
  if (process::CloseAsked()) {
    EndAsClosed();
  }
  Fail("the window system refused to make it");
}

bool DisplayLost() { return displayLost; }

void SayDisplayLost() {
  if (displayLost) {
    platform::SayOnce(lossReported, "%s", kDisplayLost);
  }
}

void ShutDown() {
  if (windowSystem == nullptr) {
    return;
  }
  SayDisplayLost();  // found gone where nothing said so yet
  ReleaseAllWindows();
  const windowing::System* closing = windowSystem;
  windowSystem = nullptr;
  closing->Disconnect();
}

}  // namespace win32
