# The recording stand-in for the main window, for tests of the queries.
add_library(velmora_fake_controls STATIC
  ${CMAKE_CURRENT_LIST_DIR}/fake_controls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fake_controls.h
)
target_include_directories(velmora_fake_controls PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(velmora_fake_controls PUBLIC velmora_ui)

# A query's world: the recording window, a fake marketplace and a context
# whose pauses are recorded instead of slept.
add_library(velmora_query_fixture STATIC
  ${CMAKE_CURRENT_LIST_DIR}/query_fixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/query_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/short_limits.h
)
target_include_directories(velmora_query_fixture PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(velmora_query_fixture
  PUBLIC velmora_fake_controls velmora_marketplace_double velmora_ui velmora_web GTest::gtest)
