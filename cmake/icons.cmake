# The program's icon drawn at build time from packaging/tavrin.svg, so that the program itself needs
# no SVG renderer: PNG files in the sizes a desktop asks a window for and, for Windows, one .ico
# file holding them, the executable's icon. The SVG stays the desktop's scalable icon.
#
# A window's icon up to the 64 pixels of a task switcher (each size is decoded at start-up); the
# executable's up to the 256 of a Windows folder view.
set(TAVRIN_ICON_SIZES 16 24 32 48 64)
set(TAVRIN_EXECUTABLE_ICON_SIZE 256)
set(TAVRIN_ICON_SVG ${CMAKE_CURRENT_LIST_DIR}/../packaging/tavrin.svg)
set(TAVRIN_ICON_DIR ${PROJECT_BINARY_DIR}/icons)

# Debian: librsvg2-bin and icoutils.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(TAVRIN_ICON_PNGS "")
set(drawn_sizes ${TAVRIN_ICON_SIZES})
if(WIN32)
    list(APPEND drawn_sizes ${TAVRIN_EXECUTABLE_ICON_SIZE})
endif()
foreach(size ${drawn_sizes})
    set(png ${TAVRIN_ICON_DIR}/tavrin-${size}.png)
    add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${TAVRIN_ICON_DIR}
        COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --output=${png} ${TAVRIN_ICON_SVG}
        DEPENDS ${TAVRIN_ICON_SVG}
        VERBATIM)
    list(APPEND TAVRIN_ICON_PNGS ${png})
endforeach()

if(WIN32)
    find_program(ICOTOOL icotool REQUIRED)
    set(TAVRIN_ICON_ICO ${TAVRIN_ICON_DIR}/tavrin.ico)
    # The largest size is stored as PNG, as Windows since Vista reads it; the others as bitmaps,
    # which every version reads.
    list(GET TAVRIN_ICON_PNGS -1 largest_png)
    set(bitmap_pngs ${TAVRIN_ICON_PNGS})
    list(REMOVE_ITEM bitmap_pngs ${largest_png})
    add_custom_command(OUTPUT ${TAVRIN_ICON_ICO}
        COMMAND ${ICOTOOL} --create --output=${TAVRIN_ICON_ICO} ${bitmap_pngs} --raw=${largest_png}
        DEPENDS ${TAVRIN_ICON_PNGS}
        VERBATIM)
    include(${CMAKE_CURRENT_LIST_DIR}/windows_resources.cmake)
endif()

# Gives `target` the window icon: on Windows as the executable's icon resource, which Qt gives every
# window, elsewhere as the PNG files under ":/icons", which src/app/main.cpp reads.
function(tavrin_add_icon target)
    if(WIN32)
        tavrin_add_windows_resources(${target})
    else()
        qt_add_resources(${target} "icons" PREFIX "/icons" BASE ${TAVRIN_ICON_DIR}
            FILES ${TAVRIN_ICON_PNGS})
    endif()
endfunction()
