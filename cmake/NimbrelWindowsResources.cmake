# Gives a Windows executable the program's icon, version information (the project's version)
# and application manifest, generated into the build folder from app/nimbrel-detect.rc.in and
# app/nimbrel-detect.manifest.in.
function(nimbrel_add_windows_resources target)
    set(NIMBREL_ICON ${PROJECT_SOURCE_DIR}/ui/images/app.ico)
    set(NIMBREL_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
    set(resources ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
    configure_file(${PROJECT_SOURCE_DIR}/app/nimbrel-detect.manifest.in ${NIMBREL_MANIFEST} @ONLY)
    configure_file(${PROJECT_SOURCE_DIR}/app/nimbrel-detect.rc.in ${resources} @ONLY)
    target_sources(${target} PRIVATE ${resources})
    if(MSVC)
        # The linker merges it into the manifest it writes itself.
        target_sources(${target} PRIVATE ${NIMBREL_MANIFEST})
    else()
        set_source_files_properties(${resources} PROPERTIES
            COMPILE_DEFINITIONS NIMBREL_EMBED_MANIFEST
            OBJECT_DEPENDS "${NIMBREL_ICON};${NIMBREL_MANIFEST}")
    endif()
endfunction()
