# Sources of src/core/app, added to tolvane_core.
target_sources(tolvane_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/language.cpp
    ${CMAKE_CURRENT_LIST_DIR}/notice_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/services.cpp
    ${CMAKE_CURRENT_LIST_DIR}/setting_controller.cpp
    ${CMAKE_CURRENT_LIST_DIR}/user_prompts.cpp
)
