target_sources(tolvane_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/chat_socket.cpp
    ${CMAKE_CURRENT_LIST_DIR}/chat_controller.cpp
)
target_sources(tolvane_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/message_list_model.cpp
)
