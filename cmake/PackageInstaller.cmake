# Run by CPack once the Windows ZIP is made (CPACK_POST_BUILD_SCRIPTS in
# Packaging.cmake): makensis turns the very files staged for it into the
# installer, lodwen-<version>-setup.exe beside the ZIP.

if(NOT CPACK_LODWEN_WINDOWS)
  return()
endif()
if(NOT CPACK_LODWEN_MAKENSIS)
  message(FATAL_ERROR "not making the Lodwen installer: makensis was not found when the "
                      "build was configured (apt-get install nsis, then cmake --preset windows)")
endif()

# The staged folder, as the ZIP holds it.
set(stage ${CPACK_TEMPORARY_DIRECTORY})
foreach(file Lodwen.exe lodwen-report.exe README.txt LICENSE.txt)
  if(NOT EXISTS ${stage}/${file})
    message(FATAL_ERROR "not making the Lodwen installer: ${file} is not among the staged "
                        "files in ${stage}")
  endif()
endforeach()

file(REMOVE ${CPACK_LODWEN_INSTALLER})
execute_process(
  COMMAND ${CPACK_LODWEN_MAKENSIS} -V2 -DSTAGE=${stage} -DOUTFILE=${CPACK_LODWEN_INSTALLER}
          ${CPACK_LODWEN_NSI}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT EXISTS ${CPACK_LODWEN_INSTALLER})
  message(FATAL_ERROR "makensis failed (${status}) on ${CPACK_LODWEN_NSI}")
endif()
message(STATUS "Lodwen installer: ${CPACK_LODWEN_INSTALLER} generated.")
