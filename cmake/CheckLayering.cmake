# Include check: every quoted include in a library's sources and headers
# must name a header of that library or of a library it links (directly or
# through others), so no module reaches around the layering.
#
#   cmake -DMANIFEST=<build>/tarn_layering.txt -DSOURCE_DIR=<source root>
#         -P cmake/CheckLayering.cmake
#
# The manifest is written at configure time: for each library "target=",
# "files=" (absolute paths) and "links=" (the project's targets it links).
cmake_minimum_required(VERSION 3.21)
if(NOT MANIFEST OR NOT SOURCE_DIR)
  message(FATAL_ERROR "CheckLayering: pass -DMANIFEST=... and -DSOURCE_DIR=...")
endif()

file(STRINGS "${MANIFEST}" lines)
set(targets "")
foreach(line IN LISTS lines)
  if(line MATCHES "^target=(.*)$")
    set(current "${CMAKE_MATCH_1}")
    list(APPEND targets "${current}")
  elseif(line MATCHES "^files=(.*)$")
    set("files_${current}" "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^links=(.*)$")
    set("links_${current}" "${CMAKE_MATCH_1}")
  endif()
endforeach()

# The library that owns each header.
foreach(target IN LISTS targets)
  foreach(file IN LISTS "files_${target}")
    if(file MATCHES "\\.hpp$")
      string(MAKE_C_IDENTIFIER "${file}" id)
      set("owner_${id}" "${target}")
    endif()
  endforeach()
endforeach()

set(violations 0)
set(checked 0)
foreach(target IN LISTS targets)
  foreach(file IN LISTS "files_${target}")
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(include IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" path "${include}")
      string(MAKE_C_IDENTIFIER "${SOURCE_DIR}/${path}" id)
      if(NOT DEFINED "owner_${id}")
        continue()  # not a library header (a generated or a local file)
      endif()
      set(owner "${owner_${id}}")
      math(EXPR checked "${checked} + 1")
      if(NOT owner STREQUAL target AND NOT owner IN_LIST "links_${target}")
        message(SEND_ERROR "${file} includes \"${path}\" of ${owner}, "
                           "which ${target} does not link")
        math(EXPR violations "${violations} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

list(LENGTH targets target_count)
if(target_count EQUAL 0 OR checked EQUAL 0)
  message(FATAL_ERROR "CheckLayering: nothing to check in ${MANIFEST}")
endif()
if(violations GREATER 0)
  message(FATAL_ERROR "CheckLayering: ${violations} include(s) reach around the layering")
endif()
message(STATUS "CheckLayering: ${checked} includes of ${target_count} libraries follow their links")
