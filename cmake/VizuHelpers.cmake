# vizu_add_test(<name> SOURCES <files...> LIBS <libs...> [ENV <VAR=value...>])
# One GoogleTest executable; its cases are registered with ctest one by one.
# Tests run headless and never touch the developer's own configuration.
function(vizu_add_test name)
  if(NOT VIZU_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  include(GoogleTest)
  # gtest_discover_tests splits a list-valued ENVIRONMENT into separate properties, so
  # only the first variable would arrive; the tests run under "cmake -E env" instead.
  # The session's data and desktop folders too: desktop entries a test makes stay in
  # the build folder.
  file(WRITE ${CMAKE_BINARY_DIR}/test-config/user-dirs.dirs "XDG_DESKTOP_DIR=\"${CMAKE_BINARY_DIR}/test-desktop\"\n")
  set(emulator "${CMAKE_COMMAND};-E;env;QT_QPA_PLATFORM=offscreen;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-config;XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-data;${VIZU_SANITIZER_ENV}")
  list(APPEND emulator ${T_ENV})
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${emulator}")
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    DISCOVERY_TIMEOUT 60)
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
