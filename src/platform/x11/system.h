// X11 as one of the window systems the layer can use.
#pragma once

#include "windowing/system.h"

namespace x11 {

extern const windowing::System kWindowSystem;

}  // namespace x11
