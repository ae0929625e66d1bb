# SPDX-License-Identifier: MIT
# Common compile settings for every target of the project.
add_library(vask_compile_options INTERFACE)
target_compile_options(vask_compile_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow
                                                      -Wnon-virtual-dtor -Wcast-align)
# Source locations in fatal reports name files relative to the project.
target_compile_options(vask_compile_options INTERFACE
                       -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)
if(VASK_WERROR)
  target_compile_options(vask_compile_options INTERFACE -Werror)
endif()
if(VASK_SANITIZE)
  target_compile_options(vask_compile_options INTERFACE -fsanitize=address,undefined
                                                        -fno-omit-frame-pointer
                                                        -fno-sanitize-recover=undefined)
  target_link_options(vask_compile_options INTERFACE -fsanitize=address,undefined)
endif()

# vask_room(<target> [DEPS ...] [EXTRA generated sources...]): a library built from every .cpp of the calling directory.
function(vask_room target)
  cmake_parse_arguments(ARG "" "" "DEPS;EXTRA" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(_sources)
    add_library(${target} STATIC ${_sources} ${ARG_EXTRA})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/app)
    target_link_libraries(${target} PUBLIC vask_compile_options ${ARG_DEPS})
  else()
    # Header-only so far.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/app)
    target_link_libraries(${target} INTERFACE vask_compile_options ${ARG_DEPS})
  endif()
endfunction()

# vask_unit_test(<name> DEPS ...): a GoogleTest program from every .cpp of the calling directory.
function(vask_unit_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _sources)
    return()
  endif()
  add_executable(${name} ${_sources})
  target_link_libraries(${name} PRIVATE vask_compile_options GTest::gmock_main ${ARG_DEPS})
  target_compile_definitions(${name} PRIVATE
    VASK_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/app/tests/data")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS unit)
endfunction()
