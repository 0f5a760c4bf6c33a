# The SHA-256 thumbprints of the publisher's code-signing certificates: an
# installer is run only when one of them signed it. Several may be given,
# for a certificate change; each is 64 hexadecimal digits, colons allowed
# (as `openssl x509 -noout -fingerprint -sha256` prints them). Empty: a
# development build, where the signature rule alone decides.
set(BORNELLE_PUBLISHER_THUMBPRINTS "" CACHE STRING
    "SHA-256 thumbprints (;-list) of the certificates that sign the installers")

set(_pins_text "# SHA-256 thumbprints of the certificates that sign Bornelle's installers,\n")
string(APPEND _pins_text "# one a line (64 hexadecimal digits). None: a development build.\n")
foreach(_pin IN LISTS BORNELLE_PUBLISHER_THUMBPRINTS)
  string(STRIP "${_pin}" _pin)
  string(REPLACE ":" "" _pin "${_pin}")
  string(TOLOWER "${_pin}" _pin)
  if(NOT _pin MATCHES "^[0-9a-f]+$")
    message(FATAL_ERROR "BORNELLE_PUBLISHER_THUMBPRINTS: not a SHA-256 thumbprint: ${_pin}")
  endif()
  string(LENGTH "${_pin}" _length)
  if(NOT _length EQUAL 64)
    message(FATAL_ERROR "BORNELLE_PUBLISHER_THUMBPRINTS: not a SHA-256 thumbprint: ${_pin}")
  endif()
  string(APPEND _pins_text "${_pin}\n")
endforeach()
# Written at configure time into the build tree's support folder; the
# installation gets the same file.
set(BORNELLE_PUBLISHER_PINS_FILE ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/_internal/publisher_thumbprints.txt)
file(CONFIGURE OUTPUT ${BORNELLE_PUBLISHER_PINS_FILE} CONTENT "${_pins_text}" @ONLY)
install(FILES ${BORNELLE_PUBLISHER_PINS_FILE} DESTINATION _internal)
