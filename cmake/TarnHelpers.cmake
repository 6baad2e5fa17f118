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

# tarn_add_module(<target> [DEPS <targets...>])
# Builds every .cpp of the calling folder (not its subfolders) into one
# static library named <target>, with the alias tarn::<short name>.
function(tarn_add_module target)
  cmake_parse_arguments(ARG "" "ALIAS" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(${target} PRIVATE ${TARN_WARNING_FLAGS})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
  if(ARG_ALIAS)
    add_library(tarn::${ARG_ALIAS} ALIAS ${target})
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
