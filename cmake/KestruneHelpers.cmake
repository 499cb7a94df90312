# kestrune_tool(NAME SOURCES...): a command-line tool in build/bin linked to the core, installed.
function(kestrune_tool name)
  add_executable(${name} ${ARGN})
  set_property(GLOBAL APPEND PROPERTY KESTRUNE_TOOLS ${name})
  target_link_libraries(${name} PRIVATE kestrune_core kestrune_tools_common CLI11::CLI11 nlohmann_json::nlohmann_json)
endfunction()

# kestrune_test(NAME SOURCES... [LIBS libs...] [LABEL label]): one GoogleTest binary, cases
# found by CTest, with an optional CTest label (ctest -L / -LE).
function(kestrune_test name)
  cmake_parse_arguments(T "" "LABEL" "LIBS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  set(label_property)
  if(T_LABEL)
    set(label_property LABELS ${T_LABEL})
  endif()
  gtest_discover_tests(${name} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "KESTRUNE_BUILD_DIR=${CMAKE_BINARY_DIR}" ${label_property})
endfunction()

# Adds every child folder of the current one that holds a CMakeLists.txt, in name
# order, leaving out the folders named as arguments.
function(kestrune_add_child_folders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(NOT child IN_LIST ARGN AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
