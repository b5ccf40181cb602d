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

# tarv_precompile(<target> <headers...>)
# A precompiled header per target, for clang only (the sanitizer fuzz build): there it takes
# a sixth off the batched build, while GCC's much larger precompiled files cost more to load
# than batching leaves them to save. -DTARV_PCH=OFF builds without.
function(tarv_precompile target)
  if(TARV_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# tarv_unity_alone(<files...>)
# Unity builds compile the sources of a target eight at a time, which takes over two fifths off
# a cold build: the same headers and template instances are read and generated once per batch
# instead of once per file. A file whose file-local names collide with a neighbour's is
# compiled on its own. Call it in the folder whose CMakeLists.txt makes the target.
function(tarv_unity_alone)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
