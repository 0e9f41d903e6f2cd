# What the Windows build compiles itself, since Debian ships no mingw build of it: SQLite from
# upstream's amalgamation (linked into the DLL), JsonCpp (for the tests) and GoogleTest from
# Debian's googletest sources. scripts/fetch-sources.sh fetches the first two into out/sources.
set(TIERSTAMP_SOURCES_DIR ${PROJECT_SOURCE_DIR}/out/sources CACHE PATH
  "Where scripts/fetch-sources.sh put SQLite and JsonCpp")
set(TIERSTAMP_SQLITE_DIR ${TIERSTAMP_SOURCES_DIR}/sqlite-autoconf-3440200)
set(TIERSTAMP_JSONCPP_DIR ${TIERSTAMP_SOURCES_DIR}/jsoncpp-1.9.5)
foreach(file ${TIERSTAMP_SQLITE_DIR}/sqlite3.c ${TIERSTAMP_JSONCPP_DIR}/src/lib_json/json_value.cpp)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${file} is missing: run scripts/fetch-sources.sh first")
  endif()
endforeach()

# SQLite 3.44.2 as upstream ships it, with its default options but one.
add_library(tierstamp_sqlite3 STATIC ${TIERSTAMP_SQLITE_DIR}/sqlite3.c)
target_include_directories(tierstamp_sqlite3 SYSTEM PUBLIC ${TIERSTAMP_SQLITE_DIR})
target_compile_options(tierstamp_sqlite3 PRIVATE -w -g0)
# Without load-extension support: no statement, and no schema text, can load code into the store.
target_compile_definitions(tierstamp_sqlite3 PRIVATE SQLITE_OMIT_LOAD_EXTENSION)
add_library(tierstamp::sqlite3 ALIAS tierstamp_sqlite3)

add_library(tierstamp_jsoncpp STATIC
  ${TIERSTAMP_JSONCPP_DIR}/src/lib_json/json_reader.cpp
  ${TIERSTAMP_JSONCPP_DIR}/src/lib_json/json_value.cpp
  ${TIERSTAMP_JSONCPP_DIR}/src/lib_json/json_writer.cpp)
target_include_directories(tierstamp_jsoncpp SYSTEM PUBLIC ${TIERSTAMP_JSONCPP_DIR}/include)
target_compile_options(tierstamp_jsoncpp PRIVATE -w)
add_library(tierstamp::jsoncpp ALIAS tierstamp_jsoncpp)

if(TIERSTAMP_TESTS)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()

# The library's own texts in code page 936 (GBK), as the Windows original has them; the tests
# that compare them are compiled the same way. clang has no -fexec-charset but UTF-8: the
# launcher converts each preprocessed source (cmake/code_page_936.py).
function(tierstamp_texts target)
  set_target_properties(${target} PROPERTIES
    C_COMPILER_LAUNCHER ${PROJECT_SOURCE_DIR}/cmake/code_page_936.py
    CXX_COMPILER_LAUNCHER ${PROJECT_SOURCE_DIR}/cmake/code_page_936.py)
endfunction()
