# Run by CPack once the files are staged, before the package is made (see
# CPACK_PRE_BUILD_SCRIPTS in Packaging.cmake): stops a package whose history
# does not name the version it carries, or one built without the flags it
# promises, and finishes stripping the staged programs.

set(version ${CPACK_PACKAGE_VERSION})
set(problems "")

if(CPACK_GENERATOR STREQUAL "DEB")
  if(NOT CPACK_LODWEN_DEBIAN_FLAGS)
    string(APPEND problems "\n  the build has no Debian hardening flags: install dpkg-dev, "
         "then configure again (cmake --preset gtk)")
  endif()

  file(STRINGS ${CPACK_LODWEN_SOURCE_DIR}/packaging/deb/changelog top LIMIT_COUNT 1)
  if(NOT top MATCHES "^${CPACK_PACKAGE_NAME} \\(([^)]+)\\)")
    string(APPEND problems "\n  packaging/deb/changelog does not start with an entry: ${top}")
  elseif(NOT CMAKE_MATCH_1 STREQUAL version)
    string(APPEND problems "\n  packaging/deb/changelog: its newest entry is ${CMAKE_MATCH_1}, "
         "the project's version is ${version}; add an entry")
  endif()
endif()

file(READ ${CPACK_LODWEN_SOURCE_DIR}/assets/org.lodwen.lodwen.metainfo.xml metainfo)
if(NOT metainfo MATCHES "<release version=\"([^\"]+)\"")
  string(APPEND problems "\n  assets/org.lodwen.lodwen.metainfo.xml lists no release")
elseif(NOT CMAKE_MATCH_1 STREQUAL version)
  string(APPEND problems "\n  assets/org.lodwen.lodwen.metainfo.xml: its newest release is "
       "${CMAKE_MATCH_1}, the project's version is ${version}; add a release")
endif()

# The users' changelog: its newest released entry ("## [x.y.z] - date",
# below the "Unreleased" one) is this version.
file(STRINGS ${CPACK_LODWEN_SOURCE_DIR}/CHANGELOG.md released REGEX "^## \\[[0-9]")
set(newest "")
if(released)
  list(GET released 0 newest)
endif()
if(NOT newest MATCHES "^## \\[([^]]+)\\] - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
  string(APPEND problems "\n  CHANGELOG.md lists no released version")
elseif(NOT CMAKE_MATCH_1 STREQUAL version)
  string(APPEND problems "\n  CHANGELOG.md: its newest release is ${CMAKE_MATCH_1}, the "
       "project's version is ${version}; add an entry")
endif()

if(problems)
  message(FATAL_ERROR "not packaging Lodwen ${version}:${problems}")
endif()

# Windows: the program is installed under another name (Lodwen.exe), which
# CPack's stripping of targets does not reach; strip every staged program so
# that the ZIP and the installer carry no symbols.
if(CPACK_LODWEN_WINDOWS)
  file(GLOB staged LIST_DIRECTORIES false ${CPACK_TEMPORARY_DIRECTORY}/*.exe)
  foreach(file ${staged})
    execute_process(COMMAND ${CPACK_LODWEN_STRIP} --strip-unneeded ${file}
                    COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
endif()

# CPack has stripped the programs already; like dh_strip, also drop the
# compiler's identification and the .note section, which nothing reads.
if(CPACK_GENERATOR STREQUAL "DEB")
  file(GLOB_RECURSE staged LIST_DIRECTORIES false ${CPACK_TEMPORARY_DIRECTORY}/*)
  foreach(file ${staged})
    file(READ ${file} magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
      execute_process(COMMAND ${CPACK_LODWEN_STRIP} --remove-section=.comment
                              --remove-section=.note ${file} COMMAND_ERROR_IS_FATAL ANY)
    endif()
  endforeach()
endif()
