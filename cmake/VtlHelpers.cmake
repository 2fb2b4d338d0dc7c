# Adds a folder of the project.  A folder that is named but missing (or has
# no CMakeLists.txt) stops the configuration: skipping it would build a
# program without a layer and only fail later, at link time or not at all.
function(vtl_add_subdir dir)
  if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
    message(FATAL_ERROR "vtl_add_subdir: ${dir} has no CMakeLists.txt")
  endif()
  file(RELATIVE_PATH bin ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/${dir})
  add_subdirectory(${CMAKE_SOURCE_DIR}/${dir} ${CMAKE_BINARY_DIR}/${bin})
endfunction()

# vtl_add_gtest(NAME src... LIBS lib...): one GoogleTest program registered
# with CTest, test by test.
function(vtl_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} vtl_testsupport GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    VTL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VTL_TESTDATA_DIR="${CMAKE_SOURCE_DIR}/../shared/testdata")
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# vtl_add_bench(NAME src... LIBS lib...): a Google Benchmark program (not in ctest).
function(vtl_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES} ${B_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()
