# Writes OUTPUT, a C++ source that places the resource script INPUT into the section
# ".winrsrc" of the program it is linked into, where the layer reads it at run time. The headers
# the script includes by a quoted name from its own folder, and those they include in turn, follow
# the script, each as a zero byte, its name, a zero byte and its text; a zero byte ends the
# section. The icon files the script names go into the section ".winrfile": for each, its name as
# the script writes it, a zero byte, its length in decimal, a zero byte, its bytes. An icon file
# that does not exist is left out; the program then has the icon without images. DEPFILE names
# the headers and icons for the build, so that a changed one embeds the script anew.
cmake_minimum_required(VERSION 3.25)
get_filename_component(folder ${INPUT} DIRECTORY)
set(include_line "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")

function(c_bytes hex out)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  set(${out} "${bytes}" PARENT_SCOPE)
endfunction()

file(READ ${INPUT} bytes HEX)
set(headers)
set(pending ${INPUT})
while(pending)
  list(POP_FRONT pending including)
  file(STRINGS ${including} lines REGEX "${include_line}")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "${include_line}" ignored "${line}")
    set(name ${CMAKE_MATCH_1})
    if(EXISTS ${folder}/${name} AND NOT IS_DIRECTORY ${folder}/${name} AND NOT name IN_LIST headers)
      list(APPEND headers ${name})
      list(APPEND pending ${folder}/${name})
    endif()
  endforeach()
endwhile()

# A depfile separates its paths by spaces: those inside a path are escaped.
string(REPLACE " " "\\ " target "${OUTPUT}")
string(REPLACE " " "\\ " dependencies "${INPUT}")
foreach(name IN LISTS headers)
  string(HEX "${name}" name_bytes)
  file(READ ${folder}/${name} header_bytes HEX)
  string(APPEND bytes "00${name_bytes}00${header_bytes}")
  string(REPLACE " " "\\ " path "${folder}/${name}")
  string(APPEND dependencies " ${path}")
endforeach()

c_bytes("${bytes}" script_bytes)
set(source "// Generated from the resource script by the build; do not edit.\n")
string(APPEND source "__attribute__((section(\".winrsrc\"), used)) extern const char winlayerResourceScript[] = {${script_bytes} 0};\n")

file(STRINGS ${INPUT} icon_lines REGEX "^[ \t]*[^ \t]+[ \t]+ICON[ \t]+\"[^\"]+\"")
set(files_bytes "")
foreach(line IN LISTS icon_lines)
  string(REGEX REPLACE "^[ \t]*[^ \t]+[ \t]+ICON[ \t]+\"([^\"]+)\".*" "\\1" name "${line}")
  if(NOT EXISTS ${folder}/${name})
    continue()
  endif()
  file(READ ${folder}/${name} contents HEX)
  string(LENGTH "${contents}" digits)
  math(EXPR length "${digits} / 2")
  string(HEX "${name}" name_hex)
  string(HEX "${length}" length_hex)
  c_bytes("${name_hex}00${length_hex}00${contents}" entry)
  string(APPEND files_bytes "${entry}")
  string(REPLACE " " "\\ " path "${folder}/${name}")
  string(APPEND dependencies " ${path}")
endforeach()
if(files_bytes)
  string(APPEND source "__attribute__((section(\".winrfile\"), used)) extern const char winlayerResourceFiles[] = {${files_bytes}};\n")
endif()

file(WRITE ${OUTPUT}.tmp "${source}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
file(WRITE ${DEPFILE} "${target}: ${dependencies}\n")
