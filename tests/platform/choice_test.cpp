// The choice of window system against systems of the test's own: the user's
// SDL_VIDEODRIVER first, in its order and any case, else the first system of
// the list whose display the environment names.
#include "windowing/choice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// What each of the two systems finds in the environment this case.
struct Found {
  bool named = false;
  bool findable = false;
  const char* why = "";  // Findable's line where not findable
};
Found first;
Found second;

template <Found& found>
bool Named() {
  return found.named;
}
template <Found& found>
bool Findable(char* why, std::size_t size) {
  if (!found.findable) {
    std::snprintf(why, size, "%s", found.why);
  }
  return found.findable;
}

windowing::System MakeSystem(const char* name, const char* needs, bool (*named)(),
                             bool (*findable)(char*, std::size_t)) {
  windowing::System system;
  system.name = name;
  system.Named = named;
  system.Findable = findable;
  system.needs = needs;
  return system;
}

const windowing::System kFirst = MakeSystem("x11", "DISPLAY", Named<first>, Findable<first>);
const windowing::System kSecond = MakeSystem("wayland", nullptr, Named<second>, Findable<second>);
const windowing::System* const kList[] = {&kFirst, &kSecond};

using Outcome = windowing::Choice::Outcome;

struct Case {
  const char* what;
  const char* driver;  // SDL_VIDEODRIVER, or null for none
  Found first;
  Found second;
  Outcome outcome;
  const windowing::System* chosen;  // with Chosen; with NoneUsable: the one lacking, or null
  const char* text;                 // the driver that shows no window, or the line said
};

TEST(ChoiceTest, UsersListFirstThenTheFirstSystemNamed) {
  const Found none;
  const Found there{true, true, ""};
  const Found namedUnfindable{true, false, "XDG_RUNTIME_DIR is not set"};
  const Found findableOnly{false, true, ""};
  const Found lacking{false, false, ""};
  const Case cases[] = {
      {"both named: the first of the list", nullptr, there, there, Outcome::Chosen, &kFirst, ""},
      {"only the second named", nullptr, none, there, Outcome::Chosen, &kSecond, ""},
      {"findable but not named is not taken unasked", nullptr, findableOnly, findableOnly, Outcome::NoneNamed, nullptr,
       ""},
      {"named but not findable says why", nullptr, none, namedUnfindable, Outcome::Unfindable, nullptr,
       "XDG_RUNTIME_DIR is not set"},
      {"an empty SDL_VIDEODRIVER is none", "", none, there, Outcome::Chosen, &kSecond, ""},
      {"the user's choice, any case", "WayLand", there, findableOnly, Outcome::Chosen, &kSecond, ""},
      {"the user's order, not the list's", "wayland,x11", there, there, Outcome::Chosen, &kSecond, ""},
      {"names passed over until one starts", "foo,,x11", there, none, Outcome::Chosen, &kFirst, ""},
      {"one that cannot start is passed over", "x11,wayland", lacking, findableOnly, Outcome::Chosen, &kSecond, ""},
      {"a driver that shows no window", "foo,Dummy,x11", there, there, Outcome::Invisible, nullptr, "dummy"},
      {"the one chosen cannot be found: its line", "wayland", there, namedUnfindable, Outcome::Unfindable, nullptr,
       "XDG_RUNTIME_DIR is not set"},
      {"none usable: what the first not found needs", "x11,bar", lacking, there, Outcome::NoneUsable, &kFirst, ""},
      {"none usable, every system there", "bar", there, there, Outcome::NoneUsable, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.driver != nullptr) {
      setenv("SDL_VIDEODRIVER", c.driver, 1);
    } else {
      unsetenv("SDL_VIDEODRIVER");
    }
    first = c.first;
    second = c.second;
    const windowing::Choice choice = windowing::ChooseSystem(kList);
    EXPECT_EQ(choice.outcome, c.outcome);
    if (c.outcome == Outcome::Chosen) {
      EXPECT_EQ(choice.system, c.chosen);
    }
    if (c.outcome == Outcome::NoneUsable) {
      EXPECT_EQ(choice.lacking, c.chosen);
    }
    if (c.outcome == Outcome::Invisible) {
      EXPECT_STREQ(choice.name, c.text);
    }
    if (c.outcome == Outcome::Unfindable) {
      EXPECT_STREQ(choice.why, c.text);
    }
  }
  unsetenv("SDL_VIDEODRIVER");
}

}  // namespace
