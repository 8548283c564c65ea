# Fetches the pixel font (OFL) from its npm package into the build tree at configure time.
# Missing npm, no network or a failed download only leave the font out (a warning, no error).
set(GRIVVET_PIXEL_FONT_PACKAGE "@expo-google-fonts/press-start-2p@0.4.1")
set(GRIVVET_PIXEL_FONT_MEMBER "package/400Regular/PressStart2P_400Regular.ttf")

function(grivvet_fetch_pixel_font destination)
  if(EXISTS ${destination})
    return()
  endif()
  find_program(GRIVVET_NPM npm)
  if(NOT GRIVVET_NPM)
    message(WARNING "npm not found: the pixel font is left out (fallback fonts are used)")
    return()
  endif()
  set(work ${CMAKE_BINARY_DIR}/fonts/npm-pack)
  file(REMOVE_RECURSE ${work})
  file(MAKE_DIRECTORY ${work})
  execute_process(
    COMMAND ${GRIVVET_NPM} pack ${GRIVVET_PIXEL_FONT_PACKAGE} --silent
    WORKING_DIRECTORY ${work}
    RESULT_VARIABLE rc OUTPUT_VARIABLE tarball ERROR_QUIET TIMEOUT 180)
  string(STRIP "${tarball}" tarball)
  if(NOT rc EQUAL 0 OR NOT EXISTS ${work}/${tarball} OR tarball STREQUAL "")
    message(WARNING "Fetching the pixel font failed: fallback fonts are used")
    return()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xzf ${tarball} ${GRIVVET_PIXEL_FONT_MEMBER}
                  WORKING_DIRECTORY ${work} RESULT_VARIABLE rc)
  if(rc EQUAL 0 AND EXISTS ${work}/${GRIVVET_PIXEL_FONT_MEMBER})
    file(COPY_FILE ${work}/${GRIVVET_PIXEL_FONT_MEMBER} ${destination})
    message(STATUS "Pixel font: ${destination}")
  else()
    message(WARNING "The pixel font package has no ${GRIVVET_PIXEL_FONT_MEMBER}")
  endif()
  file(REMOVE_RECURSE ${work})
endfunction()
