# The Windows executable's own resources: the program's icon, drawn at build time from
# packaging/tavrin.svg into an .ico, and the version information Windows shows in the file's
# properties. Drawing takes rsvg-convert (librsvg2-bin) and icotool (icoutils); where they are
# missing the executable goes without its icon.
set(TAVRIN_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR}/../packaging)

function(tavrin_add_windows_resources target)
    set(icon ${CMAKE_CURRENT_BINARY_DIR}/tavrin.ico)
    set(svg ${TAVRIN_PACKAGING_DIR}/tavrin.svg)
    find_program(TAVRIN_RSVG_CONVERT rsvg-convert)
    find_program(TAVRIN_ICOTOOL icotool)
    if(TAVRIN_RSVG_CONVERT AND TAVRIN_ICOTOOL)
        set(sizes 16 24 32 48 64 256)
        set(pngs)
        set(commands)
        foreach(size IN LISTS sizes)
            set(png ${CMAKE_CURRENT_BINARY_DIR}/tavrin-icon/${size}.png)
            list(APPEND pngs ${png})
            list(APPEND commands COMMAND ${TAVRIN_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${svg})
        endforeach()
        # The largest size stays PNG inside the .ico, as Windows expects.
        list(POP_BACK pngs largest)
        add_custom_command(OUTPUT ${icon}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/tavrin-icon
            ${commands}
            COMMAND ${TAVRIN_ICOTOOL} -c -o ${icon} ${pngs} -r ${largest}
            DEPENDS ${svg}
            COMMENT "Drawing tavrin.ico"
            VERBATIM)
        set(TAVRIN_ICON_LINE "IDI_ICON1 ICON \"${icon}\"")
    else()
        message(WARNING "rsvg-convert or icotool is missing: tavrin.exe goes without its icon")
        set(TAVRIN_ICON_LINE "")
    endif()
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/tavrin.rc)
    configure_file(${TAVRIN_PACKAGING_DIR}/windows/tavrin.rc.in ${rc} @ONLY)
    if(TAVRIN_RSVG_CONVERT AND TAVRIN_ICOTOOL)
        set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${icon})
    endif()
    target_sources(${target} PRIVATE ${rc})
endfunction()
