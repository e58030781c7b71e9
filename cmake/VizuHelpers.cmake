# vizu_add_test(<name> SOURCES <files...> LIBS <libs...> [ENV <VAR=value...>]
#               [ISOLATED <Suite.Case...>])
# One GoogleTest executable; each of its suites is one ctest, its cases run in one
# process (cmake/SuiteTests.cmake), so every case must leave nothing behind for the
# next. A case that cannot share a process is named under ISOLATED, with why beside it.
# Tests run headless and never touch the developer's own configuration.
set(VIZU_HANG_SECONDS 1800 CACHE STRING "Seconds any one ctest may run: a bound only a hang reaches")
function(vizu_add_test name)
  if(NOT VIZU_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENV;ISOLATED" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest vizu_test_main GTest::gmock)
  # Each test runs under "cmake -E env", as ctest's ENVIRONMENT would not keep a list
  # whose values hold ";". The session's data and desktop folders too: desktop entries
  # a test makes stay in the build folder.
  file(WRITE ${CMAKE_BINARY_DIR}/test-config/user-dirs.dirs "XDG_DESKTOP_DIR=\"${CMAKE_BINARY_DIR}/test-desktop\"\n")
  set(emulator "${CMAKE_COMMAND};-E;env;QT_QPA_PLATFORM=offscreen;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-config;XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-data;${VIZU_SANITIZER_ENV}")
  list(APPEND emulator ${T_ENV})
  # What the listing step needs, in a file: the emulator is a list, which a command
  # line would split.
  set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  set(config ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_config.cmake)
  file(WRITE ${config} "set(EMULATOR [==[${emulator}]==])\nset(WORKDIR [==[${CMAKE_BINARY_DIR}/bin]==])\n"
    "set(ISOLATED [==[${T_ISOLATED}]==])\nset(TIMEOUT ${VIZU_HANG_SECONDS})\nset(OUT [==[${ctest_file}]==])\n")
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DCONFIG=${config} -DEXE=$<TARGET_FILE:${name}> -P ${PROJECT_SOURCE_DIR}/cmake/SuiteTests.cmake
    BYPRODUCTS ${ctest_file}
    VERBATIM)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(WRITE ${include_file}
    "if(EXISTS \"${ctest_file}\")\n  include(\"${ctest_file}\")\nelse()\n  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# vizu_build_paths(<NAME=path>...): files and folders the tests and benches reach (a
# library they register, a helper program, a folder of data), written to bin/build-paths
# and read at run time (testing/BuildPaths.h). A path compiled in as a definition would
# differ between clones of the repository and make the compiler cache miss for every
# source of the program that carries it. Generator expressions ($<TARGET_FILE:...>) are
# welcome; the file is written once every folder has named its paths.
function(vizu_build_paths)
  set_property(GLOBAL APPEND PROPERTY VIZU_BUILD_PATHS ${ARGN})
endfunction()

function(vizu_write_build_paths)
  get_property(entries GLOBAL PROPERTY VIZU_BUILD_PATHS)
  list(REMOVE_DUPLICATES entries)
  list(JOIN entries "\n" content)
  file(GENERATE OUTPUT ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/build-paths CONTENT "${content}\n")
endfunction()

# vizu_add_folder_library(<name> <folder> [INCLUDE <dir>] LIBS <libs...>)
# A static library of every .cpp in <folder> (beside the calling CMakeLists), with
# <dir> (default include/) as its one public include folder. A folder without
# sources is an error: a library never vanishes from the build unnoticed.
function(vizu_add_folder_library name folder)
  cmake_parse_arguments(T "" "INCLUDE" "LIBS" ${ARGN})
  if(NOT T_INCLUDE)
    set(T_INCLUDE include)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT sources)
    message(FATAL_ERROR "${name}: no sources in ${CMAKE_CURRENT_SOURCE_DIR}/${folder}")
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${T_INCLUDE})
  target_link_libraries(${name} PUBLIC ${T_LIBS})
endfunction()

# vizu_add_folder_tests(<name> <folder> LIBS <libs...> [ENV <VAR=value...>])
# One test executable of every *Test.cpp in <folder>, when there are any.
function(vizu_add_folder_tests name folder)
  cmake_parse_arguments(T "" "" "LIBS;ENV" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*Test.cpp)
  if(sources)
    vizu_add_test(${name} SOURCES ${sources} LIBS ${T_LIBS} ENV ${T_ENV})
  endif()
endfunction()

# vizu_collect_targets(<dir> <out>): the targets of <dir> and its subfolders, a
# folder's own targets first, then its subfolders in the order they were added.
function(vizu_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    vizu_collect_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# vizu_relink_on_code_order(<order file>): every program and shared library is linked
# again when the code order changes. The order moves no object file, so without this a
# new order reached only the programs whose code changed too, and a bench went on
# timing the old layout. Called once every folder has declared its targets.
function(vizu_relink_on_code_order order)
  vizu_collect_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE" OR type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      set_property(TARGET ${t} APPEND PROPERTY LINK_DEPENDS ${order})
    endif()
  endforeach()
endfunction()

# vizu_unity_alone(): with batched compiles on, the sources that must not share a batch
# (cmake/unity_alone.py says which and why) compile on their own. Called once every
# folder has declared its targets.
function(vizu_unity_alone)
  if(NOT CMAKE_UNITY_BUILD)
    return()
  endif()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  vizu_collect_targets(${CMAKE_SOURCE_DIR} targets)
  set(listing "")
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "UTILITY" OR type STREQUAL "INTERFACE_LIBRARY")
      continue()
    endif()
    get_target_property(dir ${t} SOURCE_DIR)
    get_target_property(sources ${t} SOURCES)
    foreach(s ${sources})
      cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE s)
      string(APPEND listing "${t}\t${s}\n")
    endforeach()
  endforeach()
  set(in ${CMAKE_BINARY_DIR}/unity-sources.txt)
  file(WRITE ${in} "${listing}")
  execute_process(COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/unity_alone.py
    INPUT_FILE ${in} OUTPUT_VARIABLE alone RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake/unity_alone.py failed (${result})")
  endif()
  string(REPLACE "\n" ";" alone "${alone}")
  foreach(line ${alone})
    string(REPLACE "\t" ";" pair "${line}")
    list(GET pair 0 t)
    list(GET pair 1 s)
    set_source_files_properties(${s} TARGET_DIRECTORY ${t} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
  # A change of the rule sorts the sources again. A source's own new helper is seen at
  # the next configuration; until then a clash of names stops its batch's compile.
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/unity_alone.py)
endfunction()
