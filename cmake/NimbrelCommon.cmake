# Warnings and Qt strictness shared by every target of the project.
add_library(nimbrel_common INTERFACE)
target_compile_options(nimbrel_common INTERFACE ${NIMBREL_WARNING_FLAGS})
target_compile_definitions(nimbrel_common INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_USE_QSTRINGBUILDER
    QT_DISABLE_DEPRECATED_BEFORE=0x050F00
    $<$<PLATFORM_ID:Windows>:WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE>)
target_include_directories(nimbrel_common INTERFACE ${PROJECT_SOURCE_DIR})

# One static library per folder: its own .cpp/.h files (not those of sub-folders).
# Extra arguments are the targets it links; layers only link downwards.
function(nimbrel_add_folder_library target)
    file(GLOB sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_library(${target} STATIC ${sources})
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    target_link_libraries(${target} PUBLIC nimbrel_common ${ARGN})
endfunction()
