# Writes OUTPUT, a C++ source that places the resource script INPUT into the section
# ".winrsrc" of the program it is linked into, where the layer reads it at run time. The headers
# the script includes by a quoted name from its own folder, and those they include in turn, follow
# the script, each as a zero byte, its name, a zero byte and its text; a zero byte ends the
# section. DEPFILE names them for the build, so that a changed header embeds the script anew.
cmake_minimum_required(VERSION 3.25)
get_filename_component(folder ${INPUT} DIRECTORY)
set(include_line "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")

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

string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${bytes}")
file(WRITE ${OUTPUT}.tmp
  "// Generated from the resource script by the build; do not edit.\n"
  "__attribute__((section(\".winrsrc\"), used)) extern const char winlayerResourceScript[] = {${bytes} 0};\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
file(WRITE ${DEPFILE} "${target}: ${dependencies}\n")
