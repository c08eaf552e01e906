// The program's resources: icon 107, a small picture of hills, which the
// window class shows in the window's title bar and task switcher.
#include <module_resources.h>

#include <cstdint>

#include "app/resource.h"

namespace {

constexpr std::uint32_t kHillsIconPixels[] = {
#include "app/icon_107.inc"
};
static_assert(sizeof kHillsIconPixels == 32 * 32 * sizeof(std::uint32_t));

constexpr MODULE_RESOURCE kHillsIcon{RESOURCE_ICON, kIconResource, 32, 32, kHillsIconPixels};
MODULE_RESOURCE_ENTRY(hillsIconEntry, kHillsIcon);

}  // namespace
