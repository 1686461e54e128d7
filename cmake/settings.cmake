# The settings' defaults, written into build_settings.h. README.md says what each of them means.

option(VELDA5_ENVIRONMENT_OVERRIDES "Let environment variables override the settings; off for shipping builds" ON)

set(VELDA5_SETTINGS_DIR ${PROJECT_BINARY_DIR}/generated/settings)
set(setting_definitions "")

macro(velda5_setting name default description)
    set(${name} "${default}" CACHE STRING "${description}")
    string(APPEND setting_definitions "constexpr Setting ${name}{\"${name}\", R\"(${${name}})\"};\n")
endmacro()

velda5_setting(VELDA5_PRODUCTION_HOST "" "The platform's production dispatcher, host or host:port")
velda5_setting(VELDA5_STAGING_HOST "" "The platform's staging dispatcher, host or host:port")
velda5_setting(VELDA5_KOVA_HOST "" "The studio's default dispatcher, host or host:port")
velda5_setting(VELDA5_KOVA_STAGING_HOST "" "The studio's staging dispatcher, host or host:port")
velda5_setting(VELDA5_KOVA_STUDIO_HOST "" "The dispatcher of a studio environment, host or host:port")
velda5_setting(VELDA5_PUSH_TRANSPORT "offline" "The push stream's transport: offline, which refuses every connection, or stream")
velda5_setting(VELDA5_CA_FILE "" "A PEM file of the certificates to trust in place of the system's")

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in ${VELDA5_SETTINGS_DIR}/build_settings.h @ONLY)
