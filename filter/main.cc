// The cubedither program: reports end the run through one exit path here.
#include <new>

#include "filter/run.h"
#include "imagelib/platform/platform.h"
#include "imagelib/vorlix.h"

int main(int argc, char** argv) {
  set_up_process();
  try {
    return cubedither_run(argc, argv);
  } catch (const pm_failure& failure) {
    return pm_report(failure);
  } catch (const std::bad_alloc&) {
    return pm_report(pm_failure{pm_progname() + ": out of memory", 1});
  }
}
