# The kit as a packager and an outside project meet it: installs the build
# in BUILD_DIR into a scratch prefix, checks that the programs and their man
# pages are there, builds examples/list_table there as a project of its own
# with find_package, and runs it on a table beside the in-tree list_table.
#
# The installed headers are the public ones and no other, and each of them
# compiles alone in a project that sees only the prefix.
#
# cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=...
#       -DCXX=... -DFLAGS=... -DBUILD_TYPE=... -DPROGRAMS=a,b -DMAN_PAGES=a,b
#       -DPUBLIC_HEADERS=a/b.h,c/d.h -P outside_build.cmake
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(run_out "${out}" PARENT_SCOPE)
endfunction()

string(REPLACE "," ";" PROGRAMS "${PROGRAMS}")
string(REPLACE "," ";" MAN_PAGES "${MAN_PAGES}")
string(REPLACE "," ";" PUBLIC_HEADERS "${PUBLIC_HEADERS}")
set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

foreach(program ${PROGRAMS})
  if(NOT EXISTS ${prefix}/bin/${program})
    message(FATAL_ERROR "not installed: bin/${program}")
  endif()
  run(${prefix}/bin/${program} --version)
  if(run_out STREQUAL "")
    message(FATAL_ERROR "${program} --version wrote nothing")
  endif()
endforeach()
find_program(GROFF groff)
foreach(page ${MAN_PAGES})
  set(file ${prefix}/share/man/man1/${page}.1)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "not installed: share/man/man1/${page}.1")
  endif()
  if(GROFF)
    # Every warning groff knows of, as a reader's man would meet it.
    execute_process(COMMAND ${GROFF} -man -ww -z -Tutf8 ${file} RESULT_VARIABLE rc ERROR_VARIABLE warnings)
    if(NOT rc EQUAL 0 OR NOT warnings STREQUAL "")
      message(FATAL_ERROR "${page}.1:\n${warnings}")
    endif()
  endif()
endforeach()
foreach(demo list_table console_demo)
  if(EXISTS ${prefix}/bin/${demo})
    message(FATAL_ERROR "a demonstration program was installed: bin/${demo}")
  endif()
endforeach()

# The outside project sees nothing of the source tree, only the prefix.
file(COPY ${SOURCE_DIR}/examples/list_table/ DESTINATION ${WORK_DIR}/src)
run(${CMAKE_COMMAND} -S ${WORK_DIR}/src -B ${WORK_DIR}/build -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
    "-DCMAKE_CXX_FLAGS=${FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}"
    -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)

set(table ${SOURCE_DIR}/samples/SURVEY.DBF)
run(${WORK_DIR}/build/list_table ${table})
set(outside "${run_out}")
run(${BUILD_DIR}/bin/list_table ${table})
if(NOT outside STREQUAL run_out)
  message(FATAL_ERROR "the outside list_table lists differently:\n${outside}\n---\n${run_out}")
endif()
if(NOT outside MATCHES "records")
  message(FATAL_ERROR "the outside list_table listed no table:\n${outside}")
endif()

# The headers: exactly the public ones.
set(include_dir ${prefix}/include/bbs_kit)
file(GLOB_RECURSE installed RELATIVE ${include_dir} ${include_dir}/*)
list(SORT installed)
set(expected ${PUBLIC_HEADERS})
list(SORT expected)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed headers:\n${installed}\npublic headers:\n${expected}")
endif()

# Each one alone, as the first include of a file of an outside project
# linking every library of the package.
set(headers_src ${WORK_DIR}/headers)
file(MAKE_DIRECTORY ${headers_src})
set(header_sources "")
foreach(header ${PUBLIC_HEADERS})
  string(MAKE_C_IDENTIFIER ${header} stem)
  file(WRITE ${headers_src}/${stem}.cc "#include \"${header}\"\n")
  list(APPEND header_sources ${stem}.cc)
endforeach()
file(WRITE ${headers_src}/main.cc "int main() { return 0; }\n")
file(WRITE ${headers_src}/CMakeLists.txt
     "cmake_minimum_required(VERSION 3.20)\n"
     "project(headers LANGUAGES CXX)\n"
     "find_package(bbs_kit REQUIRED)\n"
     "add_executable(headers main.cc ${header_sources})\n"
     "target_compile_options(headers PRIVATE -Wall -Wextra -Werror)\n"
     "target_link_libraries(headers PRIVATE bbs_kit::kit_browser bbs_kit::kit_entry bbs_kit::kit_index "
     "bbs_kit::kit_table bbs_kit::kit_platform)\n")
run(${CMAKE_COMMAND} -S ${headers_src} -B ${WORK_DIR}/headers-build -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
    "-DCMAKE_CXX_FLAGS=${FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}"
    -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/headers-build)
