// Which window system the layer uses: the one the user chose in
// SDL_VIDEODRIVER, which the program has always honoured, else the first
// of the list whose display the environment names. What to say when none
// can be used is the caller's; this says only what happened.
#pragma once

#include <cstddef>
#include <span>

#include "windowing/system.h"

namespace windowing {

struct Choice {
  enum class Outcome {
    Chosen,      // `system`
    NoneNamed,   // no SDL_VIDEODRIVER, and the environment names no display
    Invisible,   // SDL_VIDEODRIVER chose a driver that shows no window: `name`
    Unfindable,  // the system chosen cannot be found: `why`
    NoneUsable,  // SDL_VIDEODRIVER names no system that can start (`lacking`: the first of
                 // the list that is not found, what it needs being all there is to say)
  };
  Outcome outcome = Outcome::NoneNamed;
  const System* system = nullptr;
  const char* name = nullptr;
  const System* lacking = nullptr;
  char why[160] = {};
};

// The system to use of `systems`, the list in the order its systems are tried.
Choice ChooseSystem(std::span<const System* const> systems);

}  // namespace windowing
