# The documents made at build time: the manual page with this build's version, date and files'
# default, its gzip -9n form, and the Debian changelog made from CHANGELOG.md (both for the .deb).
#
# The date is the CHANGELOG's for a released version; an unreleased one takes the time of
# SOURCE_DATE_EPOCH when it is set (string(TIMESTAMP) reads it), so that builds are reproducible.
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md versionHeading
     REGEX "^## \\[${PROJECT_VERSION}\\] - ")
if(versionHeading MATCHES " - ([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])$")
  set(VONDALIX_MAN_DATE ${CMAKE_MATCH_1})
else()
  string(TIMESTAMP VONDALIX_MAN_DATE "%Y-%m-%d" UTC)
endif()
string(TIMESTAMP unreleasedEpoch "%s" UTC)

if(filesDefault STREQUAL "DATA_HOME")
  # \% keeps the path from being hyphenated.
  set(VONDALIX_MAN_FILES_DEFAULT "\\fI\\%\${XDG_DATA_HOME:\\-\$HOME/.local/share}/vondalix\\fR")
else()
  set(VONDALIX_MAN_FILES_DEFAULT "the current directory")
endif()
set(VONDALIX_MAN_PAGE ${CMAKE_CURRENT_BINARY_DIR}/vondalix.6)
configure_file(docs/vondalix.6 ${VONDALIX_MAN_PAGE} @ONLY)

set(VONDALIX_DEBIAN_CHANGELOG ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_command(
  OUTPUT ${VONDALIX_MAN_PAGE}.gz
  COMMAND sh -c "gzip -9n -c \"$0\" > \"$0.gz\"" ${VONDALIX_MAN_PAGE}
  DEPENDS ${VONDALIX_MAN_PAGE}
  VERBATIM)
add_custom_command(
  OUTPUT ${VONDALIX_DEBIAN_CHANGELOG}
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/scripts/debian_changelog.sh
          ${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md ${VONDALIX_MAINTAINER} ${unreleasedEpoch}
          ${VONDALIX_DEBIAN_CHANGELOG}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md
          ${CMAKE_CURRENT_SOURCE_DIR}/scripts/debian_changelog.sh
  VERBATIM)
add_custom_target(vondalix_documents ALL DEPENDS ${VONDALIX_MAN_PAGE}.gz
                                                 ${VONDALIX_DEBIAN_CHANGELOG})
