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

# Builds that anyone can reproduce: the DLL, the programs and their PDBs are the same byte for
# byte from any folder that holds the tree, with its build folder at the same place in it. clang
# records its command line in the CodeView information and lld its own in the PDB: the launcher
# writes the paths under the source and the build folder relative to the working folder
# (cmake/relative_paths.py), and the compilation folder is ".". lld takes its time stamp and the
# PDB's GUID from a hash of the output (/Brepro); each shipped program names its relative place
# in the tree as the base of the PDB's file names (tierstamp_shipped).
if(CMAKE_VERSION VERSION_LESS 3.21)
  message(FATAL_ERROR "the Windows build needs CMake 3.21 or later: it launches the linker too")
endif()
set(TIERSTAMP_LAUNCHER ${PROJECT_SOURCE_DIR}/cmake/relative_paths.py ${PROJECT_SOURCE_DIR}
  ${CMAKE_BINARY_DIR} --)
foreach(lang C CXX)
  set(CMAKE_${lang}_COMPILER_LAUNCHER ${TIERSTAMP_LAUNCHER})
  set(CMAKE_${lang}_LINKER_LAUNCHER ${TIERSTAMP_LAUNCHER})
endforeach()
add_compile_options(-ffile-compilation-dir=.)
add_link_options(-Wl,--Xlink=-Brepro)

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
    C_COMPILER_LAUNCHER "${TIERSTAMP_LAUNCHER};${PROJECT_SOURCE_DIR}/cmake/code_page_936.py"
    CXX_COMPILER_LAUNCHER "${TIERSTAMP_LAUNCHER};${PROJECT_SOURCE_DIR}/cmake/code_page_936.py")
endfunction()
