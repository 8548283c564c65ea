# Fetches the pixel font "PressStart2P" (OFL) from its pinned npm package into the build tree:
#   cmake -DOUT_DIR=<dir> -DSTAMP=<file> -P fetch_font.cmake
# Never fails: offline, it warns and the art generator falls back to its built-in face.
set(package "@expo-google-fonts/press-start-2p")
set(version "0.4.1")
set(font_file "PressStart2P_400Regular.ttf")

if(EXISTS "${OUT_DIR}/${font_file}" AND EXISTS "${OUT_DIR}/LICENSE_FONT")
  file(TOUCH "${STAMP}")
  return()
endif()

find_program(NPM npm)
if(NOT NPM)
  message(WARNING "npm not found: the pixel font ${font_file} is not fetched (install Debian's npm)")
  file(TOUCH "${STAMP}")
  return()
endif()

set(work "${OUT_DIR}/.fetch")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")
execute_process(
  COMMAND "${NPM}" pack "${package}@${version}" --silent --fetch-retries=1 --fetch-timeout=30000
  WORKING_DIRECTORY "${work}"
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  TIMEOUT 90)
file(GLOB tarballs "${work}/*.tgz")
if(NOT rc EQUAL 0 OR NOT tarballs)
  message(WARNING "Could not fetch ${package}@${version} (offline?): ${err}")
  file(REMOVE_RECURSE "${work}")
  file(TOUCH "${STAMP}")
  return()
endif()
list(GET tarballs 0 tarball)
file(ARCHIVE_EXTRACT INPUT "${tarball}" DESTINATION "${work}")
if(EXISTS "${work}/package/400Regular/${font_file}")
  file(COPY "${work}/package/400Regular/${font_file}" "${work}/package/LICENSE_FONT" DESTINATION "${OUT_DIR}")
  message(STATUS "Fetched ${font_file} from ${package}@${version}")
else()
  message(WARNING "${package}@${version} has no 400Regular/${font_file}")
endif()
file(REMOVE_RECURSE "${work}")
file(TOUCH "${STAMP}")
