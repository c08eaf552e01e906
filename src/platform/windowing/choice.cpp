// The choice of window system: see the header.
#include "windowing/choice.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

namespace windowing {

namespace {

// SDL's names of drivers that show no window: a user who chose one asked
// for no window, and is told so.
constexpr const char* kInvisible[] = {"dummy", "offscreen", "evdev"};

// SDL_VIDEODRIVER: a list of names, any case, separated by commas, of which
// the first that can start is taken. A system starts where it can be found;
// a driver that shows no window is refused, and any other name passed over.
Choice ChooseFrom(std::span<const System* const> systems, const char* list) {
  Choice choice;
  choice.outcome = Choice::Outcome::NoneUsable;
  bool unfindable = false;
  for (const char* name = list; name != nullptr && *name != '\0';) {
    const char* end = std::strchr(name, ',');
    const std::size_t length = end != nullptr ? static_cast<std::size_t>(end - name) : std::strlen(name);
    const auto is = [name, length](const char* driver) {
      return std::strlen(driver) == length && strncasecmp(name, driver, length) == 0;
    };
    for (const System* system : systems) {
      if (!is(system->name)) {
        continue;
      }
      char why[sizeof choice.why] = {};
      if (system->Findable(why, sizeof why)) {
        choice.outcome = Choice::Outcome::Chosen;
        choice.system = system;
        return choice;
      }
      if (why[0] != '\0' && !unfindable) {
        unfindable = true;  // the first such line is the one said
        std::memcpy(choice.why, why, sizeof why);
      }
    }
    for (const char* invisible : kInvisible) {
      if (is(invisible)) {
        choice.outcome = Choice::Outcome::Invisible;
        choice.name = invisible;
        return choice;
      }
    }
    name = end != nullptr ? end + 1 : nullptr;
  }
  if (unfindable) {
    choice.outcome = Choice::Outcome::Unfindable;
    return choice;
  }
  // What the first system that is not found by its environment needs, for
  // the line that says no system could start.
  for (const System* system : systems) {
    char why[sizeof choice.why] = {};
    if (system->needs != nullptr && !system->Findable(why, sizeof why)) {
      choice.lacking = system;
      break;
    }
  }
  return choice;
}

}  // namespace

Choice ChooseSystem(std::span<const System* const> systems) {
  const char* list = std::getenv("SDL_VIDEODRIVER");
  if (list != nullptr && list[0] != '\0') {
    return ChooseFrom(systems, list);
  }
  Choice choice;
  for (const System* system : systems) {
    if (system->Named()) {
      if (!system->Findable(choice.why, sizeof choice.why)) {
        choice.outcome = Choice::Outcome::Unfindable;
        return choice;
      }
      choice.outcome = Choice::Outcome::Chosen;
      choice.system = system;
      return choice;
    }
  }
  return choice;  // NoneNamed
}

}  // namespace windowing
