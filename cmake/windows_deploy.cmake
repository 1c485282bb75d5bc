# Puts beside the installed tavrin.exe what it needs to start on a Windows without Qt. Where Qt
# comes with windeployqt (a build on Windows) it gathers them; a cross build from Linux has none,
# so there the same files are named here: Qt's libraries, the plugins the program loads, and the
# run-time libraries of the MinGW compiler that built it all.
function(tavrin_install_windows_runtime target)
    if(NOT CMAKE_CROSSCOMPILING)
        qt_generate_deploy_app_script(TARGET ${target} OUTPUT_SCRIPT deploy_script
            NO_UNSUPPORTED_PLATFORM_ERROR)
        install(SCRIPT ${deploy_script})
        return()
    endif()

    set(bin ${CMAKE_INSTALL_BINDIR})
    # What is put beside the program, relative to the installed folder, for stripping below.
    set(installed)
    foreach(module Core Gui Widgets Network)
        install(FILES $<TARGET_FILE:Qt6::${module}> DESTINATION ${bin})
        list(APPEND installed ${bin}/$<TARGET_FILE_NAME:Qt6::${module}>)
    endforeach()
    # The TLS backend is loaded when the first download starts, never linked.
    set(plugins
        platforms Qt6::QWindowsIntegrationPlugin
        styles Qt6::QWindowsVistaStylePlugin
        tls Qt6::QSchannelBackendPlugin)
    find_package(Qt6 QUIET COMPONENTS Svg)
    if(TARGET Qt6::Svg)
        install(FILES $<TARGET_FILE:Qt6::Svg> DESTINATION ${bin})
        list(APPEND installed ${bin}/$<TARGET_FILE_NAME:Qt6::Svg>)
        list(APPEND plugins iconengines Qt6::QSvgIconPlugin imageformats Qt6::QSvgPlugin)
    endif()
    while(plugins)
        list(POP_FRONT plugins folder plugin)
        install(FILES $<TARGET_FILE:${plugin}> DESTINATION ${bin}/${folder})
        list(APPEND installed ${bin}/${folder}/$<TARGET_FILE_NAME:${plugin}>)
    endwhile()

    foreach(library libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${library}
            OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
        if(NOT IS_ABSOLUTE "${path}")
            message(FATAL_ERROR "${CMAKE_CXX_COMPILER} has no ${library} to put beside ${target}")
        endif()
        file(REAL_PATH "${path}" path)
        install(FILES ${path} DESTINATION ${bin})
        list(APPEND installed ${bin}/${library})
    endforeach()

    # Stripped as the program is (cpack strips what it packs): the compiler's run-time libraries
    # come with their debugging data (libstdc++-6.dll is 24 MB with it, 2 MB without), which
    # nearly doubled the ZIP.
    if(CMAKE_STRIP)
        install(CODE "
            if(CMAKE_INSTALL_DO_STRIP)
                foreach(file ${installed})
                    execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded
                        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${file}\"
                        COMMAND_ERROR_IS_FATAL ANY)
                endforeach()
            endif()")
    endif()
endfunction()
