# SPDX-License-Identifier: MIT
# The project's targets: common compile settings, rooms (vask_room) with their include roots,
# and unit test programs (vask_unit_test).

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

# vask_room(<target> [PUBLIC deps...] [PRIVATE deps...] [EXTRA generated sources...]): a static
# library from every .cpp of the calling directory. PUBLIC names what the room's headers include,
# PRIVATE what only its .cpp files include. Its headers are reachable only through its own
# include root, so a file that includes a room its target does not link fails to compile.
function(vask_room target)
  cmake_parse_arguments(ARG "" "" "PUBLIC;PRIVATE;EXTRA" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "vask_room(${target}): unknown arguments ${ARG_UNPARSED_ARGUMENTS} "
                        "(name dependencies under PUBLIC or PRIVATE)")
  endif()
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${target} STATIC ${_sources} ${ARG_EXTRA})
  vask_include_root(${target})
  target_link_libraries(${target} PUBLIC vask_compile_options ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()

# vask_include_root(<target>): an include root of the target's own in the build tree, holding a
# link to each header of the calling directory under its path from app/ (shell/core/log.h).
function(vask_include_root target)
  file(RELATIVE_PATH _room ${PROJECT_SOURCE_DIR}/app ${CMAKE_CURRENT_SOURCE_DIR})
  set(_root ${PROJECT_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${_root})
  file(MAKE_DIRECTORY ${_root}/${_room})
  file(GLOB _headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(_header IN LISTS _headers)
    get_filename_component(_name ${_header} NAME)
    file(CREATE_LINK ${_header} ${_root}/${_room}/${_name} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC ${_root})
endfunction()

# vask_unit_test(<name> DEPS ...): a GoogleTest program from every .cpp of the calling directory.
function(vask_unit_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${_sources})
  target_link_libraries(${name} PRIVATE vask_compile_options GTest::gmock_main ${ARG_DEPS})
  target_compile_definitions(${name} PRIVATE
    VASK_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/app/tests/data")
  add_test(NAME ${name} COMMAND ${name})
  # A program that hangs fails instead of holding up the run (the slowest takes about 10 s).
  set_tests_properties(${name} PROPERTIES LABELS unit TIMEOUT 300)
endfunction()
