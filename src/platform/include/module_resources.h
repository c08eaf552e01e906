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

// One image of an icon: width * height ARGB pixels, rows from the top. An
// icon holds one image for each size it is drawn at, as an icon group does.
struct MODULE_ICON_IMAGE {
  int width;
  int height;
  const std::uint32_t* pixels;
};

struct MODULE_RESOURCE {
  WORD type;  // RESOURCE_ICON: `data` holds `count` MODULE_ICON_IMAGEs, smallest first
  WORD id;    // the number MAKEINTRESOURCEA names it by
  int count;  // how many records `data` holds
  const void* data;
};

// Places `record` (a MODULE_RESOURCE of static storage) in the module's
// resource section, under the name `entry`.
#define MODULE_RESOURCE_ENTRY(entry, record) \
  [[gnu::used, gnu::section("module_resources")]] const MODULE_RESOURCE* const entry = &(record)
