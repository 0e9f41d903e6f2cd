# Debian packages of the Linux tree, made by `cpack -G DEB` in a tree configured for them:
#   cmake -S . -B build-deb -DCMAKE_INSTALL_PREFIX=/usr -DTIERSTAMP_DEBIAN_LAYOUT=ON \
#     -DTIERSTAMP_TESTS=OFF [-DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake]
#   cpack -G DEB --config build-deb/CPackConfig.cmake
# gives, for the architecture of the compiler:
#   libvtierstamplocaldata64      the library in its own folder, /usr/lib/<multiarch>/vTierStampLocalData
#   libvtierstamplocaldata64-dev  the client headers, the CMake package config and the pkg-config file
#   tierstamp                     the host program with its manual page and completion
# The stand-ins stay out: the sibling module and the logger are the client's own. The version is
# the project's; each package's dependencies on system libraries come from dpkg-shlibdeps.
# Debian's name of the target architecture.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(TIERSTAMP_DEB_ARCH arm64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(TIERSTAMP_DEB_ARCH amd64)
else()
  set(TIERSTAMP_DEB_ARCH ${CMAKE_SYSTEM_PROCESSOR})
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vtierstamplocaldata)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The vTierStampLocalData authors")
# The packages' maintainer: a release names its own (-DTIERSTAMP_DEB_MAINTAINER=...).
set(TIERSTAMP_DEB_MAINTAINER "The vTierStampLocalData authors <vtierstamplocaldata@localhost>"
  CACHE STRING "Maintainer of the Debian packages: NAME <ADDRESS>")
set(CPACK_PACKAGE_CONTACT ${TIERSTAMP_DEB_MAINTAINER})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev tool)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${TIERSTAMP_DEB_ARCH})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)

set(TIERSTAMP_DEB_SAME_VERSION "libvtierstamplocaldata64 (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libvtierstamplocaldata64)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "local store of a document marking client
The shared library vTierStampLocalData64: one SQLite database of document
marking records, an audit log handed to the sibling network module,
auxiliary records and a monitor-log store, reached through the two C exports
vCreateObject and vReleaseObject. It lives in a folder of its own, where the
client's sibling module lies beside it and an administrator prepares the
shared database with tierstamp prepare.")
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libvtierstamplocaldata64-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS ${TIERSTAMP_DEB_SAME_VERSION})
set(CPACK_COMPONENT_DEV_DESCRIPTION "local store of a document marking client (development files)
The client headers of vTierStampLocalData64, with a CMake package config
(find_package(vTierStampLocalData)) and a pkg-config file.")
set(CPACK_DEBIAN_TOOL_PACKAGE_NAME tierstamp)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_TOOL_PACKAGE_DEPENDS ${TIERSTAMP_DEB_SAME_VERSION})
set(CPACK_COMPONENT_TOOL_DESCRIPTION "administration tool of the local marking store
tierstamp runs the store's operations from the command line, shows and checks
the store, and prepares the shared database for the users of one group
(tierstamp prepare --group GROUP).")

function(tierstamp_deb_gzip file)
  file(ARCHIVE_CREATE OUTPUT ${file}.gz PATHS ${file} FORMAT raw COMPRESSION GZip
    COMPRESSION_LEVEL 9)
endfunction()
# Each package's copyright notice and changelog in /usr/share/doc/PACKAGE, the manual page
# compressed, as Debian keeps them.
string(TIMESTAMP TIERSTAMP_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP TIERSTAMP_DEB_YEAR "%Y" UTC)
foreach(component runtime dev tool)
  string(TOUPPER ${component} upper)
  set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  set(doc ${CMAKE_CURRENT_BINARY_DIR}/debian-doc/${package})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in ${doc}/copyright @ONLY)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${doc}/changelog @ONLY)
  tierstamp_deb_gzip(${doc}/changelog)
  install(FILES ${doc}/copyright ${doc}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/tools/tierstamp/share/tierstamp.1
  ${CMAKE_CURRENT_BINARY_DIR}/debian-doc/tierstamp.1 COPYONLY)
tierstamp_deb_gzip(${CMAKE_CURRENT_BINARY_DIR}/debian-doc/tierstamp.1)
include(CPack)
