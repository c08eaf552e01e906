// A module's resources, as its resource compiler leaves them: each resource
// is a record, and the module's resource section ("module_resources") holds
// one pointer to each. The window layer finds the section between the
// linker's __start_ and __stop_ symbols, as a Windows loader finds a
// module's resource directory, and answers LoadIcon from it.
#pragma once

#include <windows.h>

#include <cstdint>

// The kinds of resource, by the numbers RT_ICON and its neighbours stand for.
constexpr WORD RESOURCE_ICON = 3;

struct MODULE_RESOURCE {
  WORD type;  // RESOURCE_ICON: `data` holds width * height ARGB pixels, rows from the top
  WORD id;    // the number MAKEINTRESOURCEA names it by
  int width;
  int height;
  const void* data;
};

// Places `record` (a MODULE_RESOURCE of static storage) in the module's
// resource section, under the name `entry`.
#define MODULE_RESOURCE_ENTRY(entry, record) \
  [[gnu::used, gnu::section("module_resources")]] const MODULE_RESOURCE* const entry = &(record)
