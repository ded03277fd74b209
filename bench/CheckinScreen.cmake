# The check-in screen for nine travellers with its dangerous-goods overlay
# against a plain table of the same rows and a plain strip of eight pictures.
# In-memory store, no network; the app's bundle (interface files, art, object
# model) is staged beside it.
wayminder_bench(${CMAKE_CURRENT_LIST_DIR}/CheckinScreenBench.cpp DEPS WayminderAppUI JSONCodecLocal TestPKI)
wayminder_app_test_bundle(CheckinScreenBench)
# The shared host of the front page's tests (a header without gtest).
target_include_directories(CheckinScreenBench PRIVATE ${PROJECT_SOURCE_DIR}/tests/app/Controllers/FrontPage)
