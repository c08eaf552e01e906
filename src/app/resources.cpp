// The program's resources: icon 107, a small picture of hills in the sizes
// from 16 to 256 pixels, which the window class shows in the window's title
// bar, task switcher and dock.
#include <module_resources.h>

#include <cstdint>
#include <iterator>

#include "app/resource.h"

namespace {

#include "app/icon_107.inc"

constexpr MODULE_RESOURCE kHillsIcon{RESOURCE_ICON, kIconResource, static_cast<int>(std::size(kIconImages)),
                                     kIconImages};
MODULE_RESOURCE_ENTRY(hillsIconEntry, kHillsIcon);

}  // namespace
