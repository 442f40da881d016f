# Sources of src/core/startup, added to tolvane_core.
target_sources(tolvane_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/web_bundle.cpp)
target_link_libraries(tolvane_core PRIVATE PkgConfig::LIBZIP)

include(${PROJECT_SOURCE_DIR}/assets/web_bundle.cmake)
tolvane_embed_web_bundle(tolvane_core)
