target_sources(tolvane_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/chat_socket.cpp
    ${CMAKE_CURRENT_LIST_DIR}/chat_controller.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dir_sender.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dir_walk.cpp
)
target_sources(tolvane_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/message_list_model.cpp
)
