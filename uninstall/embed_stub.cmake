# Writes OUTPUT, a C++ source that defines the bytes of the file INPUT as uninstall/stub.h
# declares them.
cmake_minimum_required(VERSION 3.25)
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT}
  "// Made by uninstall/embed_stub.cmake from the stripped uninstaller.\n"
  "#include \"uninstall/stub.h\"\n\n"
  "const unsigned char kUninstallerStub[] = {${bytes}};\n"
  "const size_t kUninstallerStubSize = ${size};\n")
