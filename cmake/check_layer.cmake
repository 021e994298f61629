# Fails when a source file of FOLDER (and its subfolders) includes a project
# folder outside ALLOWED (comma separated). The server's layers are folders
# of server/ and are named with it: server/core, server/api. Run by the build
# of each layer's library, so a wrong include fails the build and not only a
# later review.
#   cmake -DROOT=<source dir> -DFOLDER=<folder> -DALLOWED=<a,b> -DSTAMP=<file> -P check_layer.cmake
cmake_minimum_required(VERSION 3.25)
set(project_folders net ui lottery account wallet player app ssq server tests tools bench
    server/core server/store server/http server/api server/site server/cli)
string(REPLACE "," ";" allowed "${ALLOWED}")
list(APPEND allowed ${FOLDER})
file(GLOB_RECURSE sources "${ROOT}/${FOLDER}/*.cpp" "${ROOT}/${FOLDER}/*.h")
set(wrong "")
foreach(source ${sources})
  file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[^\"/]+/")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"/]+)/.*$" "\\1" used "${line}")
    if(used STREQUAL "server" AND line MATCHES "include[ \t]+\"server/[^\"/]+/")
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"server/([^\"/]+)/.*$" "server/\\1" used "${line}")
    endif()
    if(used IN_LIST project_folders AND NOT used IN_LIST allowed)
      file(RELATIVE_PATH shown "${ROOT}" "${source}")
      string(APPEND wrong "\n  ${shown}: ${line}")
    endif()
  endforeach()
endforeach()
if(wrong)
  list(JOIN allowed "/, " shown_allowed)
  message(FATAL_ERROR "${FOLDER}/ may include only ${shown_allowed}/; found:${wrong}")
endif()
file(WRITE "${STAMP}" "ok\n")
