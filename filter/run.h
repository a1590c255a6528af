// One run of the filter, from the command line to the written image.
#pragma once

#include "filter/options.h"

// Runs the filter with the given arguments: reads the image (the named file
// or standard input), dithers it and writes it to standard output. Gives 0;
// every failure is a report (pm_failure), with nothing written to standard
// output except when a file read twice changes during its second reading
// (dither_image.h): the output then ends short.
int cubedither_run(int argc, char** argv);
