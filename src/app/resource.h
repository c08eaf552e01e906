// The numbers of the program's resources, shared by the code that loads them
// and the resource table that holds them.
#pragma once

constexpr int kIconResource = 107;  // the program's icon
