# The game's compile-time configuration; the config object (app_config.h) takes its defaults from
# these. They point at the local stand-in server (tools/standin_server --port 8766) by default.
set(GRIVVET_SERVER_BASE_URL "http://127.0.0.1:8766" CACHE STRING
    "Server base address; also the site address that challenge and replay links use")
set(GRIVVET_PRODUCTION_API_URL "http://127.0.0.1:8766" CACHE STRING
    "Game server API address used when the base address names no local machine")
set(GRIVVET_GEOLOCATION_URL "http://127.0.0.1:8766/country_code/" CACHE STRING
    "IP-geolocation endpoint whose answer body is the caller's two-letter country code")
set(GRIVVET_SITE_URL "http://127.0.0.1:8766" CACHE STRING
    "The game's web site (challenge and replay links)")

function(grivvet_app_config_definitions target)
  target_compile_definitions(${target} PRIVATE
    GRIVVET_SERVER_BASE_URL="${GRIVVET_SERVER_BASE_URL}"
    GRIVVET_PRODUCTION_API_URL="${GRIVVET_PRODUCTION_API_URL}"
    GRIVVET_GEOLOCATION_URL="${GRIVVET_GEOLOCATION_URL}"
    GRIVVET_SITE_URL="${GRIVVET_SITE_URL}")
endfunction()
