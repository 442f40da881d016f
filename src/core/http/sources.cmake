# Sources of src/core/http, added to tolvane_core.
target_sources(tolvane_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/directory_listing.cpp
    ${CMAKE_CURRENT_LIST_DIR}/file_handler.cpp
    ${CMAKE_CURRENT_LIST_DIR}/http_connection.cpp
    ${CMAKE_CURRENT_LIST_DIR}/http_date.cpp
    ${CMAKE_CURRENT_LIST_DIR}/http_head_parser.cpp
    ${CMAKE_CURRENT_LIST_DIR}/http_request.cpp
    ${CMAKE_CURRENT_LIST_DIR}/http_response.cpp
    ${CMAKE_CURRENT_LIST_DIR}/http_server.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mime_type_resolver.cpp
    ${CMAKE_CURRENT_LIST_DIR}/readable_file.cpp
    ${CMAKE_CURRENT_LIST_DIR}/repr_digest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shelf_router.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shelf_static.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shelf_util.cpp
    ${CMAKE_CURRENT_LIST_DIR}/static_handler.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tcp_listener.cpp
    ${CMAKE_CURRENT_LIST_DIR}/url_path.cpp
    ${CMAKE_CURRENT_LIST_DIR}/zip_stream.cpp
)
