# Installable packages, made by CPack from the ordinary install rules:
#
#   cmake --preset gtk && cmake --build --preset gtk --target package
#
# leaves build/gtk/lodwen_<version>_<arch>.deb, and
#
#   cmake --preset windows && cmake --build --preset windows --target package
#
# leaves build/windows/lodwen-<version>-win64.zip (the portable folder) and
# build/windows/lodwen-<version>-setup.exe (the installer). The version is
# the one given to project() in the top-level CMakeLists.txt; nothing here
# repeats it.
#
# Included before the first target is defined, because on Debian it also sets
# the compiler and linker flags the package is built with. The settings every
# package shares come first, then one block per platform that picks its
# generators and adds what only that package carries (a Windows installer,
# NSIS or ZIP, belongs in the `if(WIN32)` block), then include(CPack).

if(NOT LODWEN_PACKAGE)
  return()
endif()

include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME lodwen)
set(CPACK_PACKAGE_VENDOR "${LODWEN_PUBLISHER}")
set(CPACK_PACKAGE_CONTACT "Lodwen developers <developers@lodwen.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "search text files for a keyword and put the report on the clipboard")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# `package_source`: the tracked tree only, no build trees or Git data. The
# regular expressions pass through CPackConfig.cmake once more, hence the
# doubled escape.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git" "/build[^/]*/" "/out/")
# Directories the install rules make get these whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The checks and finishing touches on the staged files, which read these.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackagePreBuild.cmake)
set(CPACK_LODWEN_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_LODWEN_STRIP ${CMAKE_STRIP})

if(WIN32)
  # --- Windows: the portable ZIP, and the installer made from the same files ---

  # The staged folder is what both carry: Lodwen.exe, lodwen-report.exe,
  # README.txt and LICENSE.txt (the install rules of host/win32 and the
  # top-level CMakeLists.txt). The ZIP holds it as lodwen-<version>-win64/.
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-win64)
  set(CPACK_LODWEN_WINDOWS ON)

  # The installer: Debian's NSIS (makensis), run on the staged folder once
  # the ZIP is made (cmake/PackageInstaller.cmake). Its script takes the
  # version, publisher and icon from here.
  find_program(LODWEN_MAKENSIS makensis)
  if(NOT LODWEN_MAKENSIS)
    message(STATUS "LODWEN_PACKAGE: makensis not found (apt-get install nsis); "
                   "the package target needs it for the installer")
  endif()
  set(LODWEN_ICON_FILE ${PROJECT_SOURCE_DIR}/assets/icon/lodwen.ico)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/lodwen.nsi.in
                 ${PROJECT_BINARY_DIR}/windows/lodwen.nsi @ONLY)
  set(CPACK_LODWEN_MAKENSIS ${LODWEN_MAKENSIS})
  set(CPACK_LODWEN_NSI ${PROJECT_BINARY_DIR}/windows/lodwen.nsi)
  set(CPACK_LODWEN_INSTALLER ${PROJECT_BINARY_DIR}/${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-setup.exe)
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackageInstaller.cmake)

  include(CPack)
  return()
endif()

if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  message(FATAL_ERROR "LODWEN_PACKAGE: only the Debian package is defined on this platform")
endif()
if(NOT LODWEN_GTK)
  message(FATAL_ERROR "LODWEN_PACKAGE: the Debian package holds the desktop program; "
                      "configure with -DLODWEN_GTK=ON (the gtk preset does)")
endif()

# --- Debian: the build flags ----------------------------------------------------

# What Debian builds its own packages with: fortified string and memory
# functions, stack protector, read-only relocations bound at start-up, and
# position-independent executables. dpkg-buildflags comes with dpkg-dev;
# without it the program still builds, but the package step refuses to run.
find_program(LODWEN_DPKG_BUILDFLAGS dpkg-buildflags)
if(LODWEN_DPKG_BUILDFLAGS)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    # From the source directory, so that -ffile-prefix-map maps it to ".".
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${LODWEN_DPKG_BUILDFLAGS} --get ${kind}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE deb_${kind} OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  # Normal variables over the cached ones: a new configure starts afresh
  # rather than adding them twice. The build type's own flags come after
  # these, so a release build keeps its -O3.
  string(APPEND CMAKE_CXX_FLAGS " ${deb_CPPFLAGS} ${deb_CXXFLAGS}")
  foreach(kind EXE SHARED MODULE)
    string(APPEND CMAKE_${kind}_LINKER_FLAGS " ${deb_LDFLAGS}")
  endforeach()
  # No CMAKE_POSITION_INDEPENDENT_CODE: Debian's compiler makes
  # position-independent executables by default (dpkg-buildflags adds the
  # flags where it does not), and that setting would build the static
  # libraries with -fPIC, which keeps the compiler from inlining across
  # their functions.
  set(CPACK_LODWEN_DEBIAN_FLAGS ON)
  message(STATUS "Debian build flags: ${deb_CPPFLAGS} ${deb_CXXFLAGS} | ${deb_LDFLAGS}")
else()
  set(CPACK_LODWEN_DEBIAN_FLAGS OFF)
  message(STATUS "Debian build flags: dpkg-buildflags not found (dpkg-dev); "
                 "the package target needs it")
endif()

# --- Debian: what only the package carries ---------------------------------------

set(deb_dir ${PROJECT_BINARY_DIR}/deb)
set(deb_docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_PACKAGE_NAME})

# /usr/share/doc/lodwen/copyright in the machine-readable format, its holder
# and licence text taken from LICENSE so that the two cannot drift apart.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
string(FIND "${license}" "Permission is hereby granted" grant_start)
if(NOT license MATCHES "Copyright \\(c\\) ([^\n]+)" OR grant_start EQUAL -1)
  message(FATAL_ERROR "LICENSE: expected the MIT licence with a \"Copyright (c)\" line")
endif()
set(holder "${CMAKE_MATCH_1}")
string(SUBSTRING "${license}" ${grant_start} -1 grant)
string(STRIP "${grant}" grant)
string(REPLACE "\n\n" "\n.\n" grant "${grant}")
string(REPLACE "\n" "\n " grant "${grant}")
file(CONFIGURE OUTPUT ${deb_dir}/copyright @ONLY CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Lodwen
Upstream-Contact: ${CPACK_PACKAGE_CONTACT}

Files: *
Copyright: ${holder}
License: Expat
 ${grant}
")

# The changelog and the manual pages, compressed as Debian wants them: the
# most compression, and no file name or time stamp inside (-n), so that the
# bytes depend only on the text. The manual pages come from the top-level
# CMakeLists.txt with the version filled in. The changelog is the package's
# own (changelog.Debian.gz), as users of Debian packages look for it; the
# version carries no Debian revision, so lintian takes the package for a
# native one and is told otherwise in packaging/deb/lintian-overrides.
find_program(LODWEN_GZIP gzip REQUIRED)
set(deb_gz)
foreach(source ${PROJECT_SOURCE_DIR}/packaging/deb/changelog ${LODWEN_MAN_PAGES})
  get_filename_component(name ${source} NAME)
  if(name STREQUAL "changelog")
    set(name changelog.Debian)
  endif()
  add_custom_command(
    OUTPUT ${deb_dir}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${deb_dir}/${name}
    COMMAND ${LODWEN_GZIP} -9nf ${deb_dir}/${name}
    DEPENDS ${source}
    COMMENT "Compressing ${name} for the Debian package"
    VERBATIM)
  list(APPEND deb_gz ${deb_dir}/${name}.gz)
endforeach()
add_custom_target(lodwen_deb_files ALL DEPENDS ${deb_gz})
set(deb_man_gz ${deb_gz})
list(FILTER deb_man_gz INCLUDE REGEX "\\.1\\.gz$")

# In a component of their own, left out of a plain `cmake --install`; the
# package takes everything but the uncompressed manual pages.
install(FILES ${deb_man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${deb_dir}/copyright ${deb_dir}/changelog.Debian.gz DESTINATION ${deb_docdir}
        COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/deb/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME lodwen
        COMPONENT deb EXCLUDE_FROM_ALL)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified deb) # Unspecified: the rules that name none

# --- Debian: the package -------------------------------------------------------------

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # lodwen_<version>_<architecture>.deb
set(CPACK_DEBIAN_PACKAGE_NAME ${CPACK_PACKAGE_NAME})
# The architecture is what `dpkg --print-architecture` says, CPack's default.
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries it needs, as dpkg-shlibdeps finds them in the binaries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# No binary links a font, but the program's texts are Japanese; this is the
# font the program falls back to.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-ipafont-gothic)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Lodwen searches text files for one keyword, line by line, and hands the
result over through the clipboard: a header line, then every matching line
with its file name and line number, or only the number of matching lines per
file. Open text files with it from a file manager to search them; start it
without files for its small settings window (the keyword, whether letter
case matters, whether to report only counts, whether to skip comment lines).
.
The package also holds lodwen-report, the same search for the terminal,
which prints the report instead.")

include(CPack)
