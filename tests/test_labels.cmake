# Labels of the GoogleTest cases, by the pattern of their names, so that a
# case added to a suite has its suite's labels. ctest runs this after the
# lists of discovered cases (unit_tests_TESTS, e2e_tests_TESTS,
# library_tests_TESTS) are read.

# threads: runs that use worker threads, for the ThreadSanitizer stage: the
# suites of threaded runs, and the cases of other suites whose runs start
# workers.
set(threads_patterns
  "^(Threads|WorkerPool|PngWriter|PngOutput|PngStages|PaletteRun|TwoReadings|Batch)\\."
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

# The longest cases (over 15 s each under qemu or a sanitizer) start first
# in a parallel ctest on a fresh build, which has no times of its own yet,
# so that none of them is left to run alone at the end.
set(long_patterns
  "^Threads\\.EveryOutputIsTheSameWhateverTheirNumber/"
  "^StreamedRun\\.MalformedInputsGiveTheWholeImageReport$"
  "^OrientationRun\\.(ThreadsGiveTheSameTurnedOutput|ATurnedRunIsTheRunOfTheTurnedImage)$"
  "^PanelPreset\\.(EachBufferReadsAsItsDriverReadsItToThePngsColours|OutputKindsAskedForOverrideTheBuffer)$"
  "^ToneRun\\.ThreadsGiveTheSameBytes$"
  "^ReportOrder\\.TheThreadCountNeverChangesTheRunUnderAMemoryLimit$"
  "^PaletteDither\\.APixelDependsOnItsColourAndPlaceAlone$"
  "^HostileInput\\.EachFailsWithItsReportFromAFileAndAPipe$"
  "^ToneLab\\.TheMemoGivesWhatEachColourGivesAlone$"
  "^RawPacking\\.PlanesDecodeToTheImagesColours$"
  "^BmpOutput\\.TwentyFourBitsAreThePpmRowsLastFirst$"
  "^PngStages\\.WorkersGiveTheBytesAndTheReportsOfOneThread$")
list(JOIN long_patterns "|" long_pattern)
foreach(case IN LISTS unit_tests_TESTS e2e_tests_TESTS)
  if(case MATCHES "${long_pattern}")
    set_tests_properties("${case}" PROPERTIES COST 100)
  endif()
endforeach()
