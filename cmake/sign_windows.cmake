# Included by the install step of each shipped program (cmake/package_windows.cmake), after the
# program's stripped copy is in place: signs TIERSTAMP_SIGN_FILE with Authenticode through
# osslsigncode when the environment names a certificate and its key. The copy's CodeView record
# and debug link are final by then; the signature goes last. Without those two settings the
# programs stay unsigned. Nothing secret is kept here or in the build tree:
#   TIERSTAMP_SIGN_CERTIFICATE  the code-signing certificate with its chain, PEM or DER
#   TIERSTAMP_SIGN_KEY          its private key, PEM or DER
#   TIERSTAMP_SIGN_PASSWORD_FILE  optional: a file whose first line is the key's password
#   TIERSTAMP_SIGN_TIMESTAMP_URL  optional: an RFC 3161 time-stamp server, so that the signature
#                                 stays valid after the certificate expires
set(certificate "$ENV{TIERSTAMP_SIGN_CERTIFICATE}")
set(key "$ENV{TIERSTAMP_SIGN_KEY}")
if(certificate STREQUAL "" AND key STREQUAL "")
  return()
endif()
if(certificate STREQUAL "" OR key STREQUAL "")
  message(FATAL_ERROR "signing needs both TIERSTAMP_SIGN_CERTIFICATE and TIERSTAMP_SIGN_KEY")
endif()
set(options -certs "${certificate}" -key "${key}" -h sha256 -n "${TIERSTAMP_SIGN_DESCRIPTION}")
if(NOT "$ENV{TIERSTAMP_SIGN_PASSWORD_FILE}" STREQUAL "")
  list(APPEND options -readpass "$ENV{TIERSTAMP_SIGN_PASSWORD_FILE}")
endif()
if(NOT "$ENV{TIERSTAMP_SIGN_TIMESTAMP_URL}" STREQUAL "")
  list(APPEND options -ts "$ENV{TIERSTAMP_SIGN_TIMESTAMP_URL}")
endif()
set(signed "${TIERSTAMP_SIGN_FILE}.signed")
file(REMOVE "${signed}")
execute_process(COMMAND osslsigncode sign ${options} -in "${TIERSTAMP_SIGN_FILE}" -out "${signed}"
  RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(failed)
  file(REMOVE "${signed}")
  message(FATAL_ERROR "osslsigncode could not sign ${TIERSTAMP_SIGN_FILE}:\n${output}")
endif()
file(RENAME "${signed}" "${TIERSTAMP_SIGN_FILE}")
message(STATUS "Signed: ${TIERSTAMP_SIGN_FILE}")
