# The Windows executable's own resources: the program's icon, drawn by icons.cmake, and the version
# information Windows shows in the file's properties.
set(TAVRIN_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR}/../packaging)

function(tavrin_add_windows_resources target)
    set(TAVRIN_ICON_LINE "IDI_ICON1 ICON \"${TAVRIN_ICON_ICO}\"")
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/tavrin.rc)
    configure_file(${TAVRIN_PACKAGING_DIR}/windows/tavrin.rc.in ${rc} @ONLY)
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${TAVRIN_ICON_ICO})
    target_sources(${target} PRIVATE ${rc})
endfunction()
