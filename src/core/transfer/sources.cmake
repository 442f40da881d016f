target_sources(tolvane_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/http_client.cpp
    ${CMAKE_CURRENT_LIST_DIR}/http_response_parser.cpp
    ${CMAKE_CURRENT_LIST_DIR}/http_download.cpp
    ${CMAKE_CURRENT_LIST_DIR}/safe_folder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sha256_stream.cpp
    ${CMAKE_CURRENT_LIST_DIR}/transfer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/file_transfer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dir_transfer.cpp
)
