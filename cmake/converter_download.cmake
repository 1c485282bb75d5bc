# The converter that Windows builds download when none lies beside the program: a static 64-bit
# FFmpeg N-92722 build with libx264, pinned to one commit, and the SHA-256 digest it must have.
# The tests read the same values to run that very file under Wine.
set(TAVRIN_WINDOWS_CONVERTER_URL "https://raw.githubusercontent.com/kribblo/node-ffmpeg-installer/c3a20533d578a0a81eef5cb20c53f4e33fcfa0b0/platforms/win32-x64/ffmpeg.exe")
set(TAVRIN_WINDOWS_CONVERTER_SHA256 "c8abc49e7be62dde8e12972af373959e0076a7b8dc8040eb45978e0608f8781e")

# Elsewhere nothing is downloaded unless both cache variables are given.
if(WIN32)
    set(default_download_url "${TAVRIN_WINDOWS_CONVERTER_URL}")
    set(default_download_sha256 "${TAVRIN_WINDOWS_CONVERTER_SHA256}")
else()
    set(default_download_url "")
    set(default_download_sha256 "")
endif()
