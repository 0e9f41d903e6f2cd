# The Windows package: `cpack -G ZIP` in the build tree gives two zips, each holding one folder
# of its own name.
#   vTierStampLocalData64-<version>-win64.zip, for client teams, what a client ships:
#     bin/        vTierStampLocalData64.dll (the database goes beside it)
#     include/    the client headers
#     installer/  tierstamp.exe, for the installer's `prepare` of a store that users share
#     README.txt, licenses/  how to ship the DLL, and the licence texts of what they carry
#   vTierStampLocalData64-<version>-win64-support.zip, for developers and support:
#     bin/        tierstamp.exe (it works on the DLL beside it: copied beside a client's DLL)
#     stand-ins/  vCourier.dll and ScribeX64.dll with a README: for trying out, never shipped
#     README.md, licenses/  the project's README and the licence texts of what they carry
#   vTierStampLocalData64-<version>-win64-symbols.zip, kept by support with each release:
#     symbol-store/  NAME.pdb/<GUID><age>/NAME.pdb and FILE/<stamp><size>/FILE of every program
#     dwarf/         FILE.debug of every program, for gdb
#     README.txt     how a debugger is pointed at it, and what has no symbols
#   vTierStampLocalData64-<version>-win64-tests.zip, for running the tests on Windows itself
#   (with the tests only; cmake/tests_zip.cmake):
#     run-tests.cmd  runs every test as ctest does and writes a summary (README.md says how)
#     tests.txt      its list of the tests, made from ctest's registry
#     the test programs and what they load, at their places in the build tree
# The programs in the zips are stripped copies; their debug information is in the build tree's
# symbols/ folder and, laid out as a symbol server serves it, in symbol-store/: FILE.pdb for
# Windows debuggers, and FILE.debug with the DWARF of the mingw-w64 runtime's startup code, C
# library parts and winpthreads, which GCC built and a PDB cannot hold.

# The client headers, as the zip carries them (and as the hosts in tests/ include them).
set(TIERSTAMP_CLIENT_HEADERS ${PROJECT_SOURCE_DIR}/include/ISafeFileDB.h
  ${PROJECT_SOURCE_DIR}/include/ITierstampLocalData.h
  ${PROJECT_SOURCE_DIR}/include/TierstampContract.h
  ${PROJECT_SOURCE_DIR}/include/TierstampRecords.h
  ${PROJECT_SOURCE_DIR}/include/TierstampSlots.h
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

# The maker of the programs, as their version resources name it: CompanyName, and the holder in
# LegalCopyright, with the year of the build (SOURCE_DATE_EPOCH when it is set).
set(TIERSTAMP_COMPANY "The vTierStampLocalData authors" CACHE STRING
  "The company named in the version resources of the Windows programs")
string(TIMESTAMP TIERSTAMP_RC_YEAR "%Y" UTC)
set(TIERSTAMP_RC_COPYRIGHT "Copyright (C) ${TIERSTAMP_RC_YEAR} ${TIERSTAMP_COMPANY}")

# The zips' folders, named as the zips are.
set(TIERSTAMP_client_DIR vTierStampLocalData64-${PROJECT_VERSION}-win64)
set(TIERSTAMP_support_DIR ${TIERSTAMP_client_DIR}-support)
set(TIERSTAMP_symbols_DIR ${TIERSTAMP_client_DIR}-symbols)
set(TIERSTAMP_tests_DIR ${TIERSTAMP_client_DIR}-tests)

set(TIERSTAMP_STRIPPED_DIR ${CMAKE_BINARY_DIR}/stripped)
set(TIERSTAMP_SYMBOLS_DIR ${CMAKE_BINARY_DIR}/symbols)
set(TIERSTAMP_STORE_DIR ${CMAKE_BINARY_DIR}/symbol-store)
set(TIERSTAMP_STRIPPED_FILES "")
file(MAKE_DIRECTORY ${TIERSTAMP_SYMBOLS_DIR})

# Signs a program installed at INSTALLED (a path inside the package) when the environment names
# a certificate (cmake/sign_windows.cmake).
function(tierstamp_signed installed component description)
  install(CODE "set(TIERSTAMP_SIGN_FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${installed}\")
    set(TIERSTAMP_SIGN_DESCRIPTION \"${description}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/sign_windows.cmake\")" COMPONENT ${component})
endfunction()

# One program of a zip: its version resource (cmake/version.rc.in), its PDB, and at every build
# its stripped copy in stripped/ with a .gnu_debuglink to symbols/FILE.debug, which holds its
# DWARF sections; the copy goes into DESTINATION of the zip of COMPONENT. The build tree's own
# file keeps its debug information, for the tests and a debugger.
function(tierstamp_shipped target file component destination description)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(TIERSTAMP_RC_TYPE VFT_APP)
  else()
    set(TIERSTAMP_RC_TYPE VFT_DLL)
  endif()
  set(TIERSTAMP_RC_FILE ${file})
  get_filename_component(TIERSTAMP_RC_INTERNAL ${file} NAME_WE)
  set(TIERSTAMP_RC_DESCRIPTION "${description}")
  # A stand-in names itself one in its product name and version texts: it is not the product.
  if(destination STREQUAL "stand-ins")
    set(TIERSTAMP_RC_PRODUCT "Stand-in for trying out ${PROJECT_NAME}, never shipped")
    set(TIERSTAMP_RC_VERSION_TEXT "${PROJECT_VERSION} stand-in")
  else()
    set(TIERSTAMP_RC_PRODUCT ${PROJECT_NAME})
    set(TIERSTAMP_RC_VERSION_TEXT ${PROJECT_VERSION})
  endif()
  set(resource ${CMAKE_BINARY_DIR}/resources/${file}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${resource} @ONLY)
  target_sources(${target} PRIVATE ${resource})

  # The PDB of the program's own code, named in its CodeView record by file name only, as
  # debuggers look for it beside the program and on their symbol path.
  # Its source and object files are named in the PDB relative to the source folder: the base
  # is the folder where it is linked, relative to the source folder.
  get_filename_component(name ${file} NAME_WE)
  get_target_property(linked_in ${target} BINARY_DIR)
  file(RELATIVE_PATH base ${PROJECT_SOURCE_DIR} ${linked_in})
  if(base STREQUAL "")
    set(base .)
  endif()
  target_link_options(${target} PRIVATE -Wl,--pdb=${TIERSTAMP_SYMBOLS_DIR}/${name}.pdb
    -Wl,--Xlink=-pdbaltpath:%_PDB% -Wl,--Xlink=-pdbsourcepath:${base})

  set(stripped ${TIERSTAMP_STRIPPED_DIR}/${file})
  set(symbols ${TIERSTAMP_SYMBOLS_DIR}/${file}.debug)
  add_custom_command(OUTPUT ${stripped} ${symbols}
    COMMAND ${PROJECT_SOURCE_DIR}/cmake/strip_windows.sh ${CMAKE_OBJCOPY}
      $<TARGET_FILE:${target}> ${stripped} ${symbols}
    COMMAND ${PROJECT_SOURCE_DIR}/cmake/symbol_store.sh ${TIERSTAMP_STORE_DIR} ${stripped}
      ${TIERSTAMP_SYMBOLS_DIR}/${name}.pdb
    DEPENDS ${target} ${PROJECT_SOURCE_DIR}/cmake/strip_windows.sh
      ${PROJECT_SOURCE_DIR}/cmake/symbol_store.sh VERBATIM
    COMMENT "Stripping ${file}, its symbols into symbols/ and symbol-store/")
  install(PROGRAMS ${stripped} DESTINATION ${TIERSTAMP_${component}_DIR}/${destination}
    COMPONENT ${component})
  tierstamp_signed(${TIERSTAMP_${component}_DIR}/${destination}/${file} ${component}
    "${description}")
  install(FILES ${symbols} DESTINATION ${TIERSTAMP_symbols_DIR}/dwarf COMPONENT symbols)
  set(TIERSTAMP_STRIPPED_FILES ${TIERSTAMP_STRIPPED_FILES} ${stripped} PARENT_SCOPE)
endfunction()

tierstamp_shipped(vTierStampLocalData64 vTierStampLocalData64.dll client bin
  "Local store of marking records, their audit log and the monitor log")
tierstamp_shipped(tierstamp tierstamp.exe support bin "Support tool for the local marking store")
tierstamp_shipped(tierstamp_courier vCourier.dll support stand-ins
  "Stand-in of the sibling network module, for trying out only")
tierstamp_shipped(tierstamp_scribe ScribeX64.dll support stand-ins
  "Stand-in of the external logger, for trying out only")
add_custom_target(tierstamp_stripped ALL DEPENDS ${TIERSTAMP_STRIPPED_FILES})
# The installer's step for a store that several users share (README.txt says how to run it).
install(PROGRAMS ${TIERSTAMP_STRIPPED_DIR}/tierstamp.exe DESTINATION ${TIERSTAMP_client_DIR}/installer
  COMPONENT client)
tierstamp_signed(${TIERSTAMP_client_DIR}/installer/tierstamp.exe client
  "Support tool for the local marking store")

# The symbols zip: the symbol-server layout of every shipped program (cmake/symbol_store.sh),
# the DWARF files for gdb, and a README of how to use them.
install(DIRECTORY ${TIERSTAMP_STORE_DIR}/ DESTINATION ${TIERSTAMP_symbols_DIR}/symbol-store
  COMPONENT symbols)
install(FILES cmake/symbols-README.txt DESTINATION ${TIERSTAMP_symbols_DIR} RENAME README.txt
  COMPONENT symbols)

configure_file(cmake/client-README.txt.in ${CMAKE_BINARY_DIR}/client-README.txt @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/client-README.txt DESTINATION ${TIERSTAMP_client_DIR}
  RENAME README.txt COMPONENT client)
install(FILES ${TIERSTAMP_CLIENT_HEADERS} DESTINATION ${TIERSTAMP_client_DIR}/include
  COMPONENT client)
install(FILES tools/stand_in/README.txt DESTINATION ${TIERSTAMP_support_DIR}/stand-ins
  COMPONENT support)
install(FILES README.md DESTINATION ${TIERSTAMP_support_DIR} COMPONENT support)

# The licence texts, in both zips: SQLite (public domain) is in the DLL and in tierstamp.exe,
# JsonCpp in tierstamp.exe only, which both zips carry; the compiler's runtime (libstdc++,
# libgcc, the mingw-w64 runtime with winpthreads) is linked into every program. The notices of the runtime are Debian's
# copyright files, which name the GNU licences by their place in /usr/share/common-licenses:
# those texts are shipped beside them, and licenses/README.txt says which file is which.
foreach(component client support)
  set(licenses ${TIERSTAMP_${component}_DIR}/licenses)
  install(FILES docs/licenses/README.txt docs/licenses/SQLite.txt DESTINATION ${licenses}
    COMPONENT ${component})
  install(FILES ${TIERSTAMP_JSONCPP_DIR}/LICENSE DESTINATION ${licenses} RENAME JsonCpp.txt
    COMPONENT ${component})
  install(FILES /usr/share/doc/gcc-mingw-w64-base/copyright DESTINATION ${licenses}
    RENAME gcc-runtime.txt COMPONENT ${component})
  install(FILES /usr/share/doc/mingw-w64-x86-64-dev/copyright DESTINATION ${licenses}
    RENAME mingw-w64-runtime.txt COMPONENT ${component})
  foreach(text GPL-2 GPL-3 LGPL-2 LGPL-2.1)
    install(FILES /usr/share/common-licenses/${text} DESTINATION ${licenses} RENAME ${text}.txt
      COMPONENT ${component})
  endforeach()
endforeach()

set(CPACK_PACKAGE_NAME vTierStampLocalData64)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME win64)
set(CPACK_GENERATOR ZIP)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL client support symbols)
if(TIERSTAMP_TESTS)
  list(APPEND CPACK_COMPONENTS_ALL tests)
endif()
set(CPACK_ARCHIVE_CLIENT_FILE_NAME ${TIERSTAMP_client_DIR})
set(CPACK_ARCHIVE_SUPPORT_FILE_NAME ${TIERSTAMP_support_DIR})
set(CPACK_ARCHIVE_SYMBOLS_FILE_NAME ${TIERSTAMP_symbols_DIR})
set(CPACK_ARCHIVE_TESTS_FILE_NAME ${TIERSTAMP_tests_DIR})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)  # the folders are in the install destinations
include(CPack)
