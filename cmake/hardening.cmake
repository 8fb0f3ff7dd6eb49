# The hardening Debian asks of a release build: fortified string and memory functions, strong
# stack protectors, a read-only relocation table bound at start (relro, now) and a PIE program.
option(VEXA_HARDENING "Build release types with hardening flags" ON)

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported(OUTPUT_VARIABLE VEXA_PIE_MESSAGE LANGUAGES CXX)

# Sanitizer and fuzz builds check memory themselves; debug builds have no optimiser to fortify.
if(VEXA_HARDENING AND NOT VEXA_SANITIZE AND NOT VEXA_FUZZ)
  set(VEXA_RELEASE_CONFIG "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  add_compile_options("$<${VEXA_RELEASE_CONFIG}:-U_FORTIFY_SOURCE>" "$<${VEXA_RELEASE_CONFIG}:-D_FORTIFY_SOURCE=2>"
                      "$<${VEXA_RELEASE_CONFIG}:-fstack-protector-strong>")
  add_link_options("$<${VEXA_RELEASE_CONFIG}:LINKER:-z,relro,-z,now>")
endif()
