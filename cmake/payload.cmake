# Where the payload the installer embeds comes from: the placeholder files the build makes from
# source, or a maintainer's folder of the real files (QORVEL_PAYLOAD_DIR), checked before anything
# is built. QORVEL_PAYLOAD_SOURCE_DIR is the one folder the resource script embeds from.
set(QORVEL_PAYLOAD_DIR "" CACHE PATH
  "Folder of the real payload files under their target names; empty: the placeholder files built from source")
set(QORVEL_PAYLOAD_CHECK /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tools/check-payload)
execute_process(COMMAND ${QORVEL_PAYLOAD_CHECK} --names
  OUTPUT_VARIABLE QORVEL_PAYLOAD_NAMES RESULT_VARIABLE names_result)
if(NOT names_result EQUAL 0)
  message(FATAL_ERROR "tools/check-payload does not run (needs /usr/bin/python3 with pefile: tools/bootstrap)")
endif()
string(STRIP "${QORVEL_PAYLOAD_NAMES}" QORVEL_PAYLOAD_NAMES)
string(REPLACE "\n" ";" QORVEL_PAYLOAD_NAMES "${QORVEL_PAYLOAD_NAMES}")

if(QORVEL_PAYLOAD_DIR)
  if(NOT IS_ABSOLUTE "${QORVEL_PAYLOAD_DIR}")
    message(FATAL_ERROR "QORVEL_PAYLOAD_DIR must name its folder by an absolute path, not \"${QORVEL_PAYLOAD_DIR}\"")
  endif()
  execute_process(COMMAND ${QORVEL_PAYLOAD_CHECK} "${QORVEL_PAYLOAD_DIR}"
    RESULT_VARIABLE check_result OUTPUT_VARIABLE check_out ERROR_VARIABLE check_err)
  if(NOT check_result EQUAL 0)
    message(FATAL_ERROR "The payload folder QORVEL_PAYLOAD_DIR fails its check; nothing is built from it.\n${check_err}${check_out}")
  endif()
  if(check_err)
    message(WARNING "${check_err}")
  endif()
  message(STATUS "Payload: the checked folder ${QORVEL_PAYLOAD_DIR}")
  set(QORVEL_PAYLOAD_SOURCE_DIR "${QORVEL_PAYLOAD_DIR}")
  # A changed payload file, check or version header checks the folder again before the next build.
  set(depends "${CMAKE_SOURCE_DIR}/tools/check-payload;${CMAKE_SOURCE_DIR}/resources/version.h")
  foreach(name IN LISTS QORVEL_PAYLOAD_NAMES)
    list(APPEND depends "${QORVEL_PAYLOAD_DIR}/${name}")
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${depends})
else()
  # The placeholder files, built from source under their target names.
  set(QORVEL_PAYLOAD_SOURCE_DIR "${CMAKE_BINARY_DIR}/payload")
  message(STATUS "Payload: the placeholder files built into ${QORVEL_PAYLOAD_SOURCE_DIR}")
endif()
# tools/release lists and checks the folder the build embeds from.
file(WRITE "${CMAKE_BINARY_DIR}/payload-source-dir.txt" "${QORVEL_PAYLOAD_SOURCE_DIR}\n")
