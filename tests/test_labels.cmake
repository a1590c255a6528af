# Labels of the GoogleTest cases, by the pattern of their names, so that a
# case added to a suite has its suite's labels. ctest runs this after the
# lists of discovered cases (unit_tests_TESTS, e2e_tests_TESTS,
# library_tests_TESTS) are read.

# threads: runs that use worker threads, for the ThreadSanitizer stage: the
# suites of threaded runs, and the cases of other suites whose runs start
# workers.
set(threads_patterns
  "^(Threads|WorkerPool|PngWriter|PngOutput|PngStages|PaletteRun|TwoReadings)\\."
  "^PngMutants\\.OnASecondThread"
  "^(StreamedRun|OutputFaults|ResourceLimits|ReadmeExamples)\\."
  "^PackedOutput\\.LargeImages"
  "^ReportOrder\\.TheThreadCount"
  "^OrientationRun\\.(Threads|ATurnedRun)"
  "^PaletteDither\\.Workers"
  "^NearestColor\\.Threads"
  "^ToneRun\\.(Threads|NoSaturation)"
  "^ResizeRun\\.OutputDoesNotDependOnTheThreads"
  "^PanelPreset\\."
  "^BmpOutput\\.(TwoColours800By480|TwentyFourBits)"
  "^RawPacking\\.PlanesDecodeToTheImagesColours"
  "^PaletteEntryRun\\.Epaper7Raw"
  "^Library\\.APlanServesManyImagesOnManyThreads")
# png: PNG input and the readers beside it, which must give the same
# outcomes without ISA-L (the stage built with CUBEDITHER_ISAL=OFF).
set(png_patterns
  "Png"
  "^(HostileInput|ReadPnm|ImageReader|Threads|TwoReadings)\\."
  "^StreamedRun\\.Malformed")

foreach(case IN LISTS unit_tests_TESTS e2e_tests_TESTS library_tests_TESTS)
  set(labels "")
  foreach(label threads png)
    list(JOIN ${label}_patterns "|" pattern)
    if(case MATCHES "${pattern}")
      list(APPEND labels ${label})
    endif()
  endforeach()
  if(labels)
    set_tests_properties("${case}" PROPERTIES LABELS "${labels}")
  endif()
endforeach()
