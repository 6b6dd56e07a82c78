# tredlok_add_gtest(<target> PREFIX <ctest-prefix> [QT] [LABELS ...] [RESOURCE_LOCK ...] SOURCES ... LIBS ...)
#
# One GoogleTest executable; every case becomes a CTest test named <prefix>.<Suite>.<Case>.
# QT links the main that owns a QApplication (offscreen platform); otherwise a plain main.
# Both mains give every test process its own temporary settings folder and OpenAL's null output.
function(tredlok_add_gtest target)
  cmake_parse_arguments(T "QT" "PREFIX;TIMEOUT" "SOURCES;LIBS;LABELS;RESOURCE_LOCK" ${ARGN})
  if(NOT T_PREFIX)
    message(FATAL_ERROR "tredlok_add_gtest(${target}): PREFIX is required")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${target} ${T_SOURCES})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-bin)
  if(T_QT)
    target_link_libraries(${target} PRIVATE tredlok_gtest_qt_main)
  else()
    target_link_libraries(${target} PRIVATE tredlok_gtest_main)
  endif()
  target_link_libraries(${target} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  set(props TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  if(T_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK "${T_RESOURCE_LOCK}")
  endif()
  gtest_discover_tests(${target}
    TEST_PREFIX "${T_PREFIX}."
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    PROPERTIES ${props})
endfunction()

# tredlok_add_benchmark(<target> SOURCES ... LIBS ...): Google Benchmark programs, run by hand.
function(tredlok_add_benchmark target)
  if(NOT TREDLOK_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${target} ${B_SOURCES})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench-bin)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  target_link_libraries(${target} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()

# tredlok_add_scenarios(<target> PREFIX <ctest-prefix> LABEL <label> RESOURCE_LOCK <lock> TIMEOUT <s>
#                       SCENARIOS <name> <gtest filter> ... [DISABLED <name> ...])
#
# One CTest test <prefix>.<name> per scenario of a GoogleTest program that plays several processes;
# a scenario named in DISABLED is registered but not run.
function(tredlok_add_scenarios target)
  cmake_parse_arguments(S "" "PREFIX;LABEL;RESOURCE_LOCK;TIMEOUT" "SCENARIOS;DISABLED" ${ARGN})
  set(list ${S_SCENARIOS})
  while(list)
    list(POP_FRONT list name filter)
    add_test(NAME ${S_PREFIX}.${name} COMMAND ${target} --gtest_filter=${filter})
    set_tests_properties(${S_PREFIX}.${name} PROPERTIES RESOURCE_LOCK ${S_RESOURCE_LOCK} TIMEOUT ${S_TIMEOUT}
                         LABELS ${S_LABEL})
    if(name IN_LIST S_DISABLED)
      set_tests_properties(${S_PREFIX}.${name} PROPERTIES DISABLED TRUE)
    endif()
  endwhile()
endfunction()

# tredlok_forbid_links(<target> <library>...)
#
# Fails the configuration when <target> links one of the libraries, itself or through any library it
# links, even one linked only privately: a layer kept free of a library (the widgets, for a core)
# then neither compiles against its headers nor links its code. Checked once every target is known.
function(tredlok_forbid_links target)
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL _tredlok_check_links [[${target}]] ${ARGN})")
endfunction()

function(_tredlok_check_links target)
  # A library of headers only has no LINK_LIBRARIES, only an interface.
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(pending ${target} INTERFACE_LINK_LIBRARIES)
  else()
    get_target_property(pending ${target} LINK_LIBRARIES)
  endif()
  set(seen "")
  while(pending)
    list(POP_FRONT pending entry)
    # A static library's private links show in its interface as $<LINK_ONLY:...>.
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" entry "${entry}")
    if(NOT entry OR entry IN_LIST seen)
      continue()
    endif()
    list(APPEND seen "${entry}")
    if(entry IN_LIST ARGN)
      message(FATAL_ERROR "${target} links ${entry} (its links: ${seen})")
    endif()
    if(TARGET ${entry})
      get_target_property(aliased ${entry} ALIASED_TARGET)
      if(aliased)
        list(APPEND pending ${aliased})
      endif()
      get_target_property(next ${entry} INTERFACE_LINK_LIBRARIES)
      if(next)
        list(APPEND pending ${next})
      endif()
    endif()
  endwhile()
endfunction()
