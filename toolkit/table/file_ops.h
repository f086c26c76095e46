// The file services the table engine uses, as a slot table, so that tests
// can make one of them fail at a chosen moment (a write in the middle of
// PACK, a header rewrite at closing). `file_ops` starts with the platform's
// services; every slot returns 0 or a DOS error number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/files.h"

namespace toolkit::table {

struct FileOps {
  int (*Open)(platform::File& f, std::string_view name);    // existing file, read and write
  int (*Create)(platform::File& f, std::string_view name);  // created or emptied
  int (*Seek)(platform::File& f, std::int64_t offset);
  int (*Read)(platform::File& f, void* buf, std::size_t size, std::size_t* got);
  int (*Write)(platform::File& f, const void* buf, std::size_t size);
  int (*Close)(platform::File& f);
  int (*Flush)(platform::File& f);
  int (*Rename)(std::string_view from, std::string_view to);  // replaces `to` atomically
  int (*OpenRead)(platform::File& f, std::string_view name);  // existing file, reading only
};

extern FileOps file_ops;

// The platform's services.
FileOps PlatformFileOps();

}  // namespace toolkit::table
