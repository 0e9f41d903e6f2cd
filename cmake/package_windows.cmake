# The Windows package: `cpack -G ZIP` in the build tree gives
# vTierStampLocalData64-<version>-win64.zip:
#   bin/        vTierStampLocalData64.dll and tierstamp.exe (the database goes beside the DLL)
#   include/    the client headers
#   stand-ins/  vCourier.dll and ScribeX64.dll with a README: for trying out, never shipped
#   README.md, licenses/  the README and the licence texts of what the DLL and tierstamp carry
# The programs in the zip are stripped copies; their debug information stays in the build tree's
# symbols/ folder, one FILE.debug per program, which is never shipped.

# The client headers, as the zip carries them (and as the hosts in tests/ include them).
set(TIERSTAMP_CLIENT_HEADERS ${PROJECT_SOURCE_DIR}/include/ISafeFileDB.h
  ${PROJECT_SOURCE_DIR}/include/ITierstampLocalData.h
  ${PROJECT_SOURCE_DIR}/include/TierstampContract.h
  ${PROJECT_SOURCE_DIR}/include/TierstampRecords.h
  ${PROJECT_SOURCE_DIR}/include/vTierStampLocalData.h)

# The four numbers of the version resource: the project version, the missing ones 0.
set(TIERSTAMP_RC_VERSION ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR})
foreach(part PATCH TWEAK)
  if("${PROJECT_VERSION_${part}}" STREQUAL "")
    string(APPEND TIERSTAMP_RC_VERSION ",0")
  else()
    string(APPEND TIERSTAMP_RC_VERSION ",${PROJECT_VERSION_${part}}")
  endif()
endforeach()

set(TIERSTAMP_STRIPPED_DIR ${CMAKE_BINARY_DIR}/stripped)
set(TIERSTAMP_SYMBOLS_DIR ${CMAKE_BINARY_DIR}/symbols)
set(TIERSTAMP_STRIPPED_FILES "")
file(MAKE_DIRECTORY ${TIERSTAMP_SYMBOLS_DIR})

# One program of the zip: its version resource (cmake/version.rc.in), and at every build its
# stripped copy in stripped/ with a .gnu_debuglink to symbols/FILE.debug, which holds its debug
# sections; the copy goes into the zip's DESTINATION. The build tree's own file keeps its debug
# information, for the tests and a debugger.
function(tierstamp_shipped target file destination description)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(TIERSTAMP_RC_TYPE VFT_APP)
  else()
    set(TIERSTAMP_RC_TYPE VFT_DLL)
  endif()
  set(TIERSTAMP_RC_FILE ${file})
  get_filename_component(TIERSTAMP_RC_INTERNAL ${file} NAME_WE)
  set(TIERSTAMP_RC_DESCRIPTION "${description}")
  set(resource ${CMAKE_BINARY_DIR}/resources/${file}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${resource} @ONLY)
  target_sources(${target} PRIVATE ${resource})

  # The PDB of the program's own code, named in its CodeView record by file name only, as
  # debuggers look for it beside the program and on their symbol path.
  get_filename_component(name ${file} NAME_WE)
  target_link_options(${target} PRIVATE -Wl,--pdb=${TIERSTAMP_SYMBOLS_DIR}/${name}.pdb
    -Wl,--Xlink=-pdbaltpath:%_PDB%)

  set(stripped ${TIERSTAMP_STRIPPED_DIR}/${file})
  set(symbols ${TIERSTAMP_SYMBOLS_DIR}/${file}.debug)
  add_custom_command(OUTPUT ${stripped} ${symbols}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TIERSTAMP_STRIPPED_DIR} ${TIERSTAMP_SYMBOLS_DIR}
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${symbols}
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${symbols}
      $<TARGET_FILE:${target}> ${stripped}
    DEPENDS ${target} VERBATIM
    COMMENT "Stripping ${file}, its symbols into symbols/${file}.debug")
  install(PROGRAMS ${stripped} DESTINATION ${destination})
  set(TIERSTAMP_STRIPPED_FILES ${TIERSTAMP_STRIPPED_FILES} ${stripped} PARENT_SCOPE)
endfunction()

tierstamp_shipped(vTierStampLocalData64 vTierStampLocalData64.dll bin
  "Local store of marking records, their audit log and the monitor log")
tierstamp_shipped(tierstamp tierstamp.exe bin "Support tool for the local marking store")
tierstamp_shipped(tierstamp_courier vCourier.dll stand-ins
  "Stand-in of the sibling network module, for trying out only")
tierstamp_shipped(tierstamp_scribe ScribeX64.dll stand-ins
  "Stand-in of the external logger, for trying out only")
add_custom_target(tierstamp_stripped ALL DEPENDS ${TIERSTAMP_STRIPPED_FILES})

install(FILES ${TIERSTAMP_CLIENT_HEADERS} DESTINATION include)
install(FILES tools/stand_in/README.txt DESTINATION stand-ins)
install(FILES README.md DESTINATION .)
# SQLite (in the DLL) is public domain; JsonCpp is in tierstamp.exe only; the compiler's runtime
# (libstdc++, libgcc, the mingw-w64 runtime with winpthreads) is linked into both.
install(FILES docs/licenses/SQLite.txt DESTINATION licenses)
install(FILES ${TIERSTAMP_JSONCPP_DIR}/LICENSE DESTINATION licenses RENAME JsonCpp.txt)
install(FILES /usr/share/doc/mingw-w64-x86-64-dev/copyright DESTINATION licenses
  RENAME mingw-w64-runtime.txt)
install(FILES /usr/share/doc/gcc-mingw-w64-base/copyright DESTINATION licenses
  RENAME gcc-runtime.txt)

set(CPACK_PACKAGE_NAME vTierStampLocalData64)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME win64)
set(CPACK_GENERATOR ZIP)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
include(CPack)
