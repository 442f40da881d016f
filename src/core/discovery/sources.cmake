# Sources of src/core/discovery, added to tolvane_core.
target_sources(tolvane_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/global.cpp
)
