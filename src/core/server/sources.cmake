# Sources of src/core/server, added to tolvane_core.
target_sources(tolvane_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/socket_page.cpp
    ${CMAKE_CURRENT_LIST_DIR}/chat_request_handler.cpp
    ${CMAKE_CURRENT_LIST_DIR}/chat_server.cpp
    ${CMAKE_CURRENT_LIST_DIR}/upload_name.cpp
    ${CMAKE_CURRENT_LIST_DIR}/upload_receiver.cpp)
