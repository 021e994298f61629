# Writes the CSV file IN as the C++ source OUT defining BundledDrawsCsv().
file(READ ${IN} csv)
# A raw string may not hold its own delimiter; the history never does.
string(FIND "${csv}" ")qxcsv\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${IN} holds the raw string delimiter")
endif()
file(WRITE ${OUT} "// Generated from ${IN}; do not edit.\n#include <string_view>\nstd::string_view BundledDrawsCsv() {\n  static const char kCsv[] = R\"qxcsv(${csv})qxcsv\";\n  return {kCsv, sizeof kCsv - 1};\n}\n")
