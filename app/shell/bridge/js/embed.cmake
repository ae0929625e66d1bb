# SPDX-License-Identifier: MIT
# Turns every .js file of JS_DIR into a std::string_view named after the file (stem) in
# namespace vask::bridge::embedded, written to OUTPUT_CPP with its declarations in OUTPUT_H.
# Run as: cmake -DJS_DIR=... -DOUTPUT_CPP=... -DOUTPUT_H=... -P embed.cmake
file(GLOB _scripts "${JS_DIR}/*.js")
list(SORT _scripts)
set(_decls "")
set(_defs "")
foreach(_script IN LISTS _scripts)
  get_filename_component(_stem "${_script}" NAME_WE)
  if(NOT _stem MATCHES "^[a-z][a-z0-9_]*$")
    message(FATAL_ERROR "page script name must be a C++ identifier: ${_script}")
  endif()
  file(READ "${_script}" _hex HEX)
  if(_hex STREQUAL "")
    message(FATAL_ERROR "empty page script: ${_script}")
  endif()
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," _bytes "${_hex}")
  string(APPEND _decls "extern const std::string_view ${_stem};\n")
  string(APPEND _defs "constexpr char k_${_stem}[] = {${_bytes}};\n"
                      "const std::string_view ${_stem}{k_${_stem}, sizeof k_${_stem}};\n")
endforeach()
set(_header "// Generated from app/shell/bridge/js by embed.cmake; do not edit.
#pragma once
#include <string_view>
namespace vask::bridge::embedded {
${_decls}}  // namespace vask::bridge::embedded
")
set(_source "// Generated from app/shell/bridge/js by embed.cmake; do not edit.
#include \"embedded_page_scripts.h\"
namespace vask::bridge::embedded {
${_defs}}  // namespace vask::bridge::embedded
")
# Rewrite only on change, so a touched but unchanged script rebuilds nothing.
foreach(_pair "OUTPUT_H;_header" "OUTPUT_CPP;_source")
  list(GET _pair 0 _path_var)
  list(GET _pair 1 _text_var)
  set(_old "")
  if(EXISTS "${${_path_var}}")
    file(READ "${${_path_var}}" _old)
  endif()
  if(NOT _old STREQUAL "${${_text_var}}")
    file(WRITE "${${_path_var}}" "${${_text_var}}")
  endif()
endforeach()
