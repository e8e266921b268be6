# Writes OUTPUT, a C++ source that places the resource script INPUT into the section
# ".winrsrc" of the program it is linked into, where the layer reads it at run time, and the
# icon files the script names into the section ".winrfile": for each, its name as the script
# writes it, a zero byte, its length in decimal, a zero byte, its bytes. An icon file that does
# not exist is left out; the program then has the icon without images.
function(c_bytes text_or_hex out)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${text_or_hex}")
  set(${out} "${bytes}" PARENT_SCOPE)
endfunction()

file(READ ${INPUT} script HEX)
c_bytes("${script}" script_bytes)
set(source "// Generated from the resource script by the build; do not edit.\n")
string(APPEND source "__attribute__((section(\".winrsrc\"), used)) extern const char winlayerResourceScript[] = {${script_bytes} 0};\n")

get_filename_component(folder ${INPUT} DIRECTORY)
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
endforeach()
if(files_bytes)
  string(APPEND source "__attribute__((section(\".winrfile\"), used)) extern const char winlayerResourceFiles[] = {${files_bytes}};\n")
endif()

file(WRITE ${OUTPUT}.tmp "${source}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
