// The ten tables of the local database, in the order they are created.
#pragma once

#include <cstddef>

struct TableSchema {
  const char* name;
  const char* createStatement;  // "CREATE TABLE if not exists <name>(...);"
};

// The tables in creation order; count in *count.
const TableSchema* LocalTables(size_t* count);
