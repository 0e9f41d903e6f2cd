# The Windows package: `cpack -G ZIP` in the build tree gives
# vTierStampLocalData64-<version>-win64.zip:
#   bin/        vTierStampLocalData64.dll and tierstamp.exe (the database goes beside the DLL)
#   include/    the client headers
#   stand-ins/  vCourier.dll and ScribeX64.dll with a README: for trying out, never shipped
#   README.md, licenses/  the README and the licence texts of what the DLL and tierstamp carry
install(TARGETS vTierStampLocalData64 tierstamp RUNTIME DESTINATION bin LIBRARY DESTINATION bin
  ARCHIVE EXCLUDE_FROM_ALL)
install(FILES include/ISafeFileDB.h include/ITierstampLocalData.h include/TierstampContract.h
  include/TierstampRecords.h
  include/vTierStampLocalData.h DESTINATION include)
install(TARGETS tierstamp_courier tierstamp_scribe RUNTIME DESTINATION stand-ins
  LIBRARY DESTINATION stand-ins ARCHIVE EXCLUDE_FROM_ALL)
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
