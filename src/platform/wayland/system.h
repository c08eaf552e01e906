// Wayland as one of the window systems the layer can use.
#pragma once

#include "windowing/system.h"

namespace wayland {

extern const windowing::System kWindowSystem;

}  // namespace wayland
