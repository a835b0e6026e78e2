# The concurrency tests under ThreadSanitizer: the kit's sources
# (Sources/AurenCore/Concurrency) and the tests beside it
# (Tests/AurenCoreTests/Concurrency), with the recorder's work queue
# (Sources/AurenMeeting/Concurrency, standard library only) and its tests,
# compiled into one executable, labelled "tsan". Nothing else of the project
# is built in this configuration.

enable_testing()
find_package(GTest REQUIRED)

file(GLOB_RECURSE auren_tsan_sources CONFIGURE_DEPENDS
     "${PROJECT_SOURCE_DIR}/Sources/AurenCore/Concurrency/*.cpp"
     "${PROJECT_SOURCE_DIR}/Tests/AurenCoreTests/Concurrency/*.cpp"
     "${PROJECT_SOURCE_DIR}/Sources/AurenMeeting/Concurrency/*.cpp"
     "${PROJECT_SOURCE_DIR}/Tests/AurenMeetingTests/Concurrency/*.cpp")
file(GLOB auren_tsan_kit CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/Sources/AurenCore/Concurrency/*.cpp")

# The interrupt tests start a small program that arms the handler.
add_executable(interrupt_probe
  "${PROJECT_SOURCE_DIR}/Tests/AurenCoreTests/Helpers/interrupt_probe.cpp" ${auren_tsan_kit})
target_include_directories(interrupt_probe PRIVATE "${PROJECT_SOURCE_DIR}/Sources")
target_link_libraries(interrupt_probe PRIVATE Threads::Threads)

add_executable(AurenConcurrencyTests ${auren_tsan_sources})
target_include_directories(AurenConcurrencyTests PRIVATE "${PROJECT_SOURCE_DIR}/Sources")
target_link_libraries(AurenConcurrencyTests PRIVATE GTest::gtest GTest::gtest_main Threads::Threads)
target_compile_definitions(AurenConcurrencyTests PRIVATE
  AUREN_TEST_HELPERS_DIR="${CMAKE_CURRENT_BINARY_DIR}")
add_dependencies(AurenConcurrencyTests interrupt_probe)
auren_test_suites(AurenConcurrencyTests tsan
  ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1")
