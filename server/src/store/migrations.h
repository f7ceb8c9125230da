#pragma once

#include <vector>

// The numbered SQL migrations of server/migrations, embedded at build time in their order.
namespace peer::store {

struct Migration {
  int version;       // 1, 2, ...: the user_version once it is applied
  const char* name;  // its file name
  const char* sql;
};

const std::vector<Migration>& migrations();

}  // namespace peer::store
