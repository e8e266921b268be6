# Writes OUTPUT, a C++ source that places the resource script INPUT into the section
# ".winrsrc" of the program it is linked into, where the layer reads it at run time.
file(READ ${INPUT} bytes HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${bytes}")
file(WRITE ${OUTPUT}.tmp
  "// Generated from the resource script by the build; do not edit.\n"
  "__attribute__((section(\".winrsrc\"), used)) extern const char winlayerResourceScript[] = {${bytes} 0};\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
