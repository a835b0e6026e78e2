# The concurrency tests under ThreadSanitizer: the kit's sources
# (Sources/AurenCore/Concurrency) and the tests beside it
# (Tests/AurenCoreTests/Concurrency) compiled into one executable, labelled
# "tsan". Nothing else of the project is built in this configuration.

enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)

file(GLOB_RECURSE auren_tsan_sources CONFIGURE_DEPENDS
     "${PROJECT_SOURCE_DIR}/Sources/AurenCore/Concurrency/*.cpp"
     "${PROJECT_SOURCE_DIR}/Tests/AurenCoreTests/Concurrency/*.cpp")
add_executable(AurenConcurrencyTests ${auren_tsan_sources})
target_include_directories(AurenConcurrencyTests PRIVATE "${PROJECT_SOURCE_DIR}/Sources")
target_link_libraries(AurenConcurrencyTests PRIVATE GTest::gtest GTest::gtest_main Threads::Threads)
gtest_discover_tests(AurenConcurrencyTests
  PROPERTIES LABELS tsan ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1"
  DISCOVERY_TIMEOUT 60)
