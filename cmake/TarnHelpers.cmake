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

# tarn_add_module(<target> ALIAS <short name> [DEPS <targets...>])
# Builds every .cpp of the calling folder (not its subfolders) into one
# static library named <target>, with the alias tarn::<short name>, and
# installs it with the folder's headers.
function(tarn_add_module target)
  cmake_parse_arguments(ARG "" "ALIAS" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  file(GLOB headers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.hpp")
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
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
  if(ARG_ALIAS)
    tarn_export_library(${target} ${ARG_ALIAS} HEADERS ${headers})
  endif()
endfunction()

# tarn_add_tests(LIBS <targets...>)
# Registers every test_*.cpp of the calling folder as one GoogleTest
# executable linked with the given libraries.
function(tarn_add_tests)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB test_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp")
  file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
  string(REPLACE "/" "_" prefix "${rel}")
  foreach(src IN LISTS test_sources)
    get_filename_component(stem "${src}" NAME_WE)
    set(exe "${prefix}_${stem}")
    add_executable(${exe} ${src})
    target_compile_options(${exe} PRIVATE ${TARN_WARNING_FLAGS})
    target_compile_definitions(${exe} PRIVATE
      TARN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      TARN_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
      TARNEDA_EXE="$<TARGET_FILE:tarneda>")
    target_link_libraries(${exe} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  endforeach()
endfunction()
