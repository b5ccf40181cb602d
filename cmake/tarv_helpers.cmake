# tarv_add_gtest(NAME <target> SOURCES <files...> LIBS <libs...>)
# One GoogleTest executable per library; each test case becomes a CTest test so that
# `ctest -j` spreads them over the cores.
function(tarv_add_gtest)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT T_SOURCES)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "TARV_TEST_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
