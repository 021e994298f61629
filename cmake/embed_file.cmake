# Writes the bytes of the file IN as the C++ source OUT defining
# std::string_view NAME(), so the binary carries the file itself.
file(READ ${IN} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE ${OUT} "// Generated from ${IN}; do not edit.\n#include <string_view>\nstd::string_view ${NAME}() {\n  static const char kBytes[] = {${bytes}};\n  return {kBytes, sizeof kBytes};\n}\n")
