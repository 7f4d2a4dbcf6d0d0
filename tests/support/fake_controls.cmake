# The recording stand-in for the main window, for tests of the queries.
add_library(velmora_fake_controls STATIC
  ${CMAKE_CURRENT_LIST_DIR}/fake_controls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fake_controls.h
)
target_include_directories(velmora_fake_controls PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(velmora_fake_controls PUBLIC velmora_ui)
