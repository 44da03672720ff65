# Read by CTest after the discovered end-to-end tests: labels that need a list, which the
# discovery's PROPERTIES cannot pass through.
if(vondalix_audio_tests)
  set_tests_properties(${vondalix_audio_tests} PROPERTIES LABELS "e2e;audio")
endif()
if(vondalix_storm_tests)
  set_tests_properties(${vondalix_storm_tests} PROPERTIES LABELS "e2e;storm")
endif()
