# Packs the browser client (web/) into assets/web.zip at build time and embeds it in
# the given target as the resource ":/assets/web.zip". The zip is a build product and
# never committed.
function(tolvane_embed_web_bundle target)
    set(web_dir ${PROJECT_SOURCE_DIR}/web)
    file(GLOB_RECURSE web_files CONFIGURE_DEPENDS RELATIVE ${web_dir} ${web_dir}/*)
    list(SORT web_files)
    # index.html first: the bundle's entry point leads the archive.
    list(REMOVE_ITEM web_files index.html)
    list(PREPEND web_files index.html)
    list(TRANSFORM web_files PREPEND ${web_dir}/ OUTPUT_VARIABLE web_paths)

    set(zip ${CMAKE_CURRENT_BINARY_DIR}/web_bundle/assets/web.zip)
    add_custom_command(
        OUTPUT ${zip}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/web_bundle/assets
        COMMAND ${CMAKE_COMMAND} -E rm -f ${zip}
        COMMAND ${CMAKE_COMMAND} -E chdir ${web_dir}
                ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip -- ${web_files}
        DEPENDS ${web_paths}
        COMMENT "Packing the browser client into assets/web.zip"
        VERBATIM)
    set_source_files_properties(${zip} PROPERTIES GENERATED TRUE)
    qt_add_resources(${target} web_bundle
        PREFIX /
        BASE ${CMAKE_CURRENT_BINARY_DIR}/web_bundle
        FILES ${zip})
endfunction()
