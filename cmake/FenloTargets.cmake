# Shared helpers for the layer libraries, tests and benchmarks.

set(FENLO_WARNINGS -Wall -Wextra)

# fenlo_layer(NAME PUBLIC... PRIVATE...): a static library of every .cpp in
# the current folder. PUBLIC lists what the layer's headers expose; the rest
# is PRIVATE, so a layer above cannot lean on it without saying so.
function(fenlo_layer name)
  cmake_parse_arguments(ARG "" "" "PUBLIC;PRIVATE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} STATIC ${sources} ${headers})
  set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOUIC ON)
  # CMake 3.25 with Ninja does not run the meta-object step again when a
  # file joins an existing layer; forgetting its stamp makes it run.
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_files.txt)
  set(file_list "${sources};${headers}")
  set(old_list "")
  if(EXISTS ${list_file})
    file(READ ${list_file} old_list)
  endif()
  if(NOT old_list STREQUAL file_list)
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp)
    file(WRITE ${list_file} "${file_list}")
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${FENLO_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()

# fenlo_tests(LINKS...): one GoogleTest executable per test_*.cpp in the
# current folder, so one broken test file never hides the others.
# MAIN picks the entry point: fenlo_testmain (QCoreApplication, default) or
# fenlo_testmain_gui (QApplication) or fenlo_testmain_gl (QApplication on
# the X server, for OpenGL widgets).
# LOCKS stem:lock... gives the tests of test_<stem>.cpp a CTest RESOURCE_LOCK
# (tests that change a shared service, such as the sound server's volume).
# OWN_DISPLAY stem... runs the tests of test_<stem>.cpp each on an X server of
# its own (tests/support/own-display): tests that type keys need the keyboard
# focus, which windows of tests beside them on a shared server take.
function(fenlo_tests)
  cmake_parse_arguments(ARG "" "MAIN" "LINKS;LOCKS;OWN_DISPLAY" ${ARGN})
  if(NOT ARG_MAIN)
    set(ARG_MAIN fenlo_testmain)
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support_*.cpp)
  foreach(test ${tests})
    get_filename_component(stem ${test} NAME_WE)
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set(exe ${folder}_${stem})
    add_executable(${exe} ${test} ${support})
    set_target_properties(${exe} PROPERTIES AUTOMOC ON)
    target_compile_options(${exe} PRIVATE ${FENLO_WARNINGS})
    target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${exe} PRIVATE ${ARG_LINKS} ${ARG_MAIN} fenlo_testsupport GTest::gtest GTest::gmock)
    # The checkout and build paths reach the tests through compile definitions
    # of fenlo_testsupport (a list-valued ENVIRONMENT would be split here).
    set(lock_properties "")
    foreach(entry ${ARG_LOCKS})
      string(REPLACE ":" ";" pair "${entry}")
      list(GET pair 0 lock_stem)
      list(GET pair 1 lock_name)
      if(lock_stem STREQUAL stem)
        set(lock_properties PROPERTIES RESOURCE_LOCK ${lock_name})
      endif()
    endforeach()
    if(stem IN_LIST ARG_OWN_DISPLAY)
      set_target_properties(${exe} PROPERTIES CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/support/own-display)
    endif()
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 ${lock_properties})
  endforeach()
endfunction()
