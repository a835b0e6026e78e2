# Benchmarks: Bench/<Module>/**/*.cpp -> executable <Module>Bench, linked with
# the module and Google Benchmark. `make bench` builds them in Release and runs
# every one; each prints our figure beside the bound it is measured against.
# The target `benchmarks` builds every benchmark and only what they link.

find_package(benchmark REQUIRED)
add_custom_target(benchmarks)

function(auren_bench module)
  set(dir "${PROJECT_SOURCE_DIR}/Bench/${module}")
  if(NOT EXISTS "${dir}" OR NOT TARGET ${module})
    return()
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${module}Bench ${sources})
  # Each benchmark file keeps its own file-local set-up under the usual names;
  # the few files of a benchmark program are compiled one by one.
  set_target_properties(${module}Bench PROPERTIES UNITY_BUILD OFF)
  target_link_libraries(${module}Bench PRIVATE ${module} benchmark::benchmark benchmark::benchmark_main)
  target_include_directories(${module}Bench PRIVATE "${PROJECT_SOURCE_DIR}/Bench" "${PROJECT_SOURCE_DIR}/Tests")
  target_compile_definitions(${module}Bench PRIVATE
    AUREN_TEST_HELPERS_DIR="${CMAKE_CURRENT_BINARY_DIR}"
    AUREN_TEST_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/Tests/Fixtures")
  add_dependencies(benchmarks ${module}Bench)
endfunction()
