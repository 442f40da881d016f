# Sources of src/core/server, added to tolvane_core.
target_sources(tolvane_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/socket_page.cpp)
