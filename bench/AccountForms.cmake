# The account forms: the e-mail rule through its category against ICU's
# uregex with the same pattern compiled once, and the first call's
# compilation; the registration's two steps filled through the test driver
# against as many bare text fields; typing on the drawn keys against the
# driver's typing. In-memory store, no network; the app's bundle (interface
# files, art, object model) is staged beside it.
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/AccountFormsBench.cpp
  DEPS WayminderAppUI JSONCodecLocal TestPKI ICU::uc ICU::i18n)
wayminder_app_test_bundle(AccountFormsBench)
# The shared host of the front page's tests (a header without gtest).
target_include_directories(AccountFormsBench PRIVATE ${PROJECT_SOURCE_DIR}/tests/app/Controllers/FrontPage)
