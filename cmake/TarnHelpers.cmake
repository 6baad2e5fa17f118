# Shared build settings and target helpers.

set(TARN_WARNING_FLAGS -Wall -Wextra -Wpedantic)
# GCC 12 reports false -Wrestrict positives inside std::string concatenation
# at -O3 (GCC bug 105329); the warning is unreliable there, so it is off.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND TARN_WARNING_FLAGS -Wno-restrict)
endif()
if(TARN_WERROR)
  list(APPEND TARN_WARNING_FLAGS -Werror)
endif()

if(TARN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(TARN_TSAN)
  if(TARN_SANITIZE)
    message(FATAL_ERROR "TARN_TSAN and TARN_SANITIZE cannot be combined")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

include(GNUInstallDirs)
# Installed headers keep their paths from the source root under this folder,
# so a consumer includes "chem/mol/molecule.hpp" as the library itself does.
set(TARN_INSTALL_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}/tarnlib")

# tarn_library_interface(<target> <PUBLIC|INTERFACE>)
# The include root of a library target, in the build tree and installed.
function(tarn_library_interface target scope)
  target_include_directories(${target} ${scope}
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
    $<INSTALL_INTERFACE:${TARN_INSTALL_INCLUDEDIR}>)
endfunction()

# tarn_export_library(<target> <short name> [HEADERS <headers...>])
# Gives <target> the alias tarn::<short name>, the same name in the exported
# package, and installs it with the given headers (paths below the source
# root are kept).
function(tarn_export_library target short_name)
  cmake_parse_arguments(ARG "" "" "HEADERS" ${ARGN})
  add_library(tarn::${short_name} ALIAS ${target})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${short_name})
  install(TARGETS ${target} EXPORT tarnlibTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  foreach(header IN LISTS ARG_HEADERS)
    file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${header}")
    get_filename_component(folder "${relative}" DIRECTORY)
    install(FILES "${header}" DESTINATION "${TARN_INSTALL_INCLUDEDIR}/${folder}")
  endforeach()
endfunction()

# tarn_register_layering(<target> <files...>)
# Records the sources and headers of a library target for the include check
# of the test suite (cmake/CheckLayering.cmake): every quoted include of
# these files must name a header of the target itself or of a target it
# links.
function(tarn_register_layering target)
  set_property(GLOBAL APPEND PROPERTY TARN_LAYERED_TARGETS ${target})
  set_property(TARGET ${target} PROPERTY TARN_FILES ${ARGN})
endfunction()

# tarn_add_module(<target> [ALIAS <short name>] [DEPS <targets...>]
#                 [SOURCES <files...>] [HEADERS <files...>])
# Builds the given sources (by default every .cpp of the calling folder, not
# its subfolders) into one static library named <target>. With ALIAS it is
# also tarn::<short name> and is installed with the given headers (by
# default every .hpp of the folder). A folder holding more than one layer
# makes one target per layer with explicit file lists.
function(tarn_add_module target)
  cmake_parse_arguments(ARG "" "ALIAS" "DEPS;SOURCES;HEADERS" ${ARGN})
  if(DEFINED ARG_SOURCES)
    list(TRANSFORM ARG_SOURCES PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/")
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  endif()
  if(DEFINED ARG_HEADERS)
    list(TRANSFORM ARG_HEADERS PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/")
    set(headers ${ARG_HEADERS})
  else()
    file(GLOB headers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.hpp")
  endif()
  if(sources)
    add_library(${target} STATIC ${sources})
    tarn_library_interface(${target} PUBLIC)
    target_compile_options(${target} PRIVATE ${TARN_WARNING_FLAGS})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    tarn_library_interface(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
  tarn_register_layering(${target} ${sources} ${headers})
  if(ARG_ALIAS)
    tarn_export_library(${target} ${ARG_ALIAS} HEADERS ${headers})
  endif()
endfunction()

# tarn_write_layering_manifest(<file>)
# Writes, for every registered target, its files and every target it links
# directly or through others, for cmake/CheckLayering.cmake.
function(tarn_write_layering_manifest file)
  get_property(targets GLOBAL PROPERTY TARN_LAYERED_TARGETS)
  set(text "")
  foreach(target IN LISTS targets)
    get_target_property(files ${target} TARN_FILES)
    tarn_linked_targets(${target} linked)
    string(APPEND text "target=${target}\nfiles=${files}\nlinks=${linked}\n")
  endforeach()
  file(WRITE "${file}" "${text}")
endfunction()

# tarn_linked_targets(<target> <result variable>)
# The project's targets that <target> links, directly or transitively.
function(tarn_linked_targets target result)
  set(found "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue current)
    get_target_property(type ${current} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${current} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(links ${current} LINK_LIBRARIES)
    endif()
    foreach(link IN LISTS links)
      if(TARGET ${link} AND NOT link IN_LIST found)
        get_target_property(aliased ${link} ALIASED_TARGET)
        if(aliased)
          set(link ${aliased})
        endif()
        get_target_property(imported ${link} IMPORTED)
        if(NOT imported AND NOT link IN_LIST found)
          list(APPEND found ${link})
          list(APPEND queue ${link})
        endif()
      endif()
    endforeach()
  endwhile()
  set(${result} "${found}" PARENT_SCOPE)
endfunction()

# tarn_add_tests(LIBS <targets...>)
# Builds every test_*.cpp of the calling folder into one GoogleTest
# executable named after the folder (tests/chem/mol gives chem_mol_tests),
# linked with the given libraries, and registers its tests. Returns the
# executable's name in TARN_TESTS_TARGET. One executable per folder keeps
# the link steps few; the GoogleTest and GoogleMock headers are compiled
# once for all of them (tarn_share_test_pch).
function(tarn_add_tests)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB test_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp")
  file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
  string(REPLACE "/" "_" prefix "${rel}")
  set(exe "${prefix}_tests")
  add_executable(${exe} ${test_sources})
  # The tests' own code is compiled without optimisation, which halves its
  # compile time; the time they run is spent in the libraries, which keep
  # the build type's flags.
  target_compile_options(${exe} PRIVATE ${TARN_WARNING_FLAGS} -O0)
  target_compile_definitions(${exe} PRIVATE
    TARN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TARN_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    TARNEDA_EXE="$<TARGET_FILE:tarneda>")
  target_link_libraries(${exe} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  tarn_share_test_pch(${exe})
  gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  set(TARN_TESTS_TARGET ${exe} PARENT_SCOPE)
endfunction()

# tarn_share_test_pch(<target>)
# Gives a test executable the precompiled GoogleTest and GoogleMock headers.
# The first test executable builds them; every later one reuses that build,
# which is valid because all test executables are compiled with the same
# options and definitions (a source that needs a definition of its own sets
# it on the source file, where the headers do not see it).
function(tarn_share_test_pch target)
  if(NOT TARN_TEST_PCH)
    return()
  endif()
  get_property(owner GLOBAL PROPERTY TARN_TEST_PCH_OWNER)
  if(owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  else()
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
    set_property(GLOBAL PROPERTY TARN_TEST_PCH_OWNER ${target})
  endif()
endfunction()
