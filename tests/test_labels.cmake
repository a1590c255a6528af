# Labels of the GoogleTest cases, by the pattern of their names, so that a
# case added to a suite has its suite's labels. ctest runs this after the
# lists of discovered cases (unit_tests_TESTS, e2e_tests_TESTS) are read.
#   threads: runs that use worker threads (the ThreadSanitizer stage);
#   png:     PNG input and the readers beside it, which must give the same
#            outcomes without ISA-L (the stage built with CUBEDITHER_ISAL=OFF).
set(label_patterns
  threads "^(Threads|WorkerPool|PngWriter|PaletteRun|PngOutput|TwoReadings)\\.|^StreamedRun\\.Images"
  png "Png|^(HostileInput|ReadPnm|ImageReader)\\.|^StreamedRun\\.Malformed")

foreach(case IN LISTS unit_tests_TESTS e2e_tests_TESTS)
  set(labels "")
  set(patterns ${label_patterns})
  while(patterns)
    list(POP_FRONT patterns label pattern)
    if(case MATCHES "${pattern}")
      list(APPEND labels ${label})
    endif()
  endwhile()
  if(labels)
    set_tests_properties("${case}" PROPERTIES LABELS "${labels}")
  endif()
endforeach()
