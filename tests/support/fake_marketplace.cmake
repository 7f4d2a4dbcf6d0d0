# The fake marketplace server and page builders. The tests stand on them, and so
# does the demo marketplace program, which is built without the tests; hence this
# file is included from the top level rather than from tests/.
add_library(velmora_test_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/content_coding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fake_marketplace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fake_pages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gbk.cpp
  ${CMAKE_CURRENT_LIST_DIR}/header_lookup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/replies.cpp
  ${CMAKE_CURRENT_LIST_DIR}/request_head.cpp
)
target_include_directories(velmora_test_support PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(velmora_test_support
  PUBLIC velmora_options Threads::Threads
  PRIVATE ZLIB::ZLIB Iconv::Iconv)
