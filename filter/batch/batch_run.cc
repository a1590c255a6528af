#include "filter/batch/batch_run.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <optional>
#include <shared_mutex>
#include <system_error>
#include <thread>

#include "filter/batch/batch_names.h"
#include "filter/dither_image.h"
#include "filter/dither_target.h"
#include "filter/held_size.h"
#include "filter/matrix/threshold_matrix.h"
#include "filter/output/output_settings.h"
#include "imagelib/memory_policy.h"
#include "imagelib/platform/platform.h"
#include "imagelib/platform/worker_pool.h"

namespace {

// An image of one black pixel, which the settings are checked against
// before any input is opened.
class one_pixel : public pixel_source {
 public:
  std::uint32_t cols() const override { return 1; }
  std::uint32_t rows() const override { return 1; }
  std::uint32_t maxval() const override { return 255; }
  bool has_alpha() const override { return false; }
  bool decompresses() const override { return false; }
  std::uint32_t row() const override { return done_ ? 1 : 0; }
  std::uint32_t col() const override { return 0; }
  std::size_t segment_size() const override { return 1; }
  void read(std::span<rgb_pixel> out, std::span<std::uint32_t> alpha) override {
    for (rgb_pixel& p : out) p = {0, 0, 0};
    for (std::uint32_t& a : alpha) a = 255;
    done_ = true;
  }
  void skip_rest() override { done_ = true; }

 private:
  bool done_ = false;
};

// The faults of the settings, which every image would have, raised once:
// those of the dither's set-up (which also makes the matrix the images
// share), then the output's for an image of one pixel, or of the panel's
// size (what depends on an image's size is its own report).
void check_settings(const run_settings& settings, const dither_palette* palette, kept_palette_plans& kept) {
  one_pixel source;
  open_input input(nullptr);
  worker_pool pool(1);
  const run_context run{settings, source, input, nullptr, palette, true, pool, &kept};
  dither_target target;
  build_target(run, target);
  if (target.fault) throw *target.fault;
  if (target.out_of_memory) throw pm_failure{pm_progname() + ": out of memory", 1};
  const bool panel = settings.panel_cols != 0;
  if (auto fault = output_fault(output_of(settings), target.color_count, panel ? settings.panel_cols : 1,
                                panel ? settings.panel_rows : 1, target.coded)) {
    throw *fault;
  }
}

// The report of a single run, with the input's name after the program's.
std::string named_report(const std::string& line, const std::string& name) {
  const std::string program = pm_progname() + ": ";
  const std::string message = line.compare(0, program.size(), program) == 0 ? line.substr(program.size()) : line;
  return program + name + ": " + message;
}

// A temporary output file, removed unless it has been renamed.
struct temporary_output {
  std::string path;
  std::FILE* stream = nullptr;
  bool renamed = false;

  ~temporary_output() {
    if (stream != nullptr) std::fclose(stream);
    if (!renamed) std::remove(path.c_str());
  }

  // Closes the file, reporting a fault of writing it.
  void close() {
    std::FILE* const closing = stream;
    stream = nullptr;
    errno = 0;
    if (std::fclose(closing) != 0) {
      pm_error("error writing the output: %s", errno != 0 ? std::strerror(errno) : "write failed");
    }
  }
};

struct batch {
  const run_settings& settings;
  const std::string& dir;
  const std::vector<std::string>& inputs;
  const std::vector<std::string>& stems;
  const dither_palette* palette;
  unsigned workers;
  // Shared by the images that run beside others, held alone by a large one.
  std::shared_mutex alone;
  kept_palette_plans kept;
};

// The first two bytes of the written output, which tell a PNM's kind.
std::string first_bytes(std::FILE* stream) {
  char bytes[2] = {};
  if (std::fseek(stream, 0, SEEK_SET) != 0) return {};
  return std::string(bytes, std::fread(bytes, 1, 2, stream));
}

// Dithers input `index` into its temporary file, then renames it to its
// output name. The run of a small image shares the batch's lock and takes
// one thread; a large one's holds it alone and takes all the workers.
void write_image(batch& b, std::size_t index) {
  const std::string& name = b.inputs[index];
  temporary_output out;
  out.path = path_in(b.dir, "." + b.stems[index] + ".tmp-" + std::to_string(process_id()) + "-" +
                                std::to_string(index));
  std::FILE* const input = pm_openr(name.c_str());
  out.stream = create_new_file(out.path.c_str());
  if (out.stream == nullptr) {
    const int error = errno;
    std::fclose(input);
    out.renamed = true;  // not ours to remove
    pm_error("cannot create %s: %s", out.path.c_str(), std::strerror(error));
  }
  std::shared_lock<std::shared_mutex> beside(b.alone, std::defer_lock);
  std::unique_lock<std::shared_mutex> alone(b.alone, std::defer_lock);
  image_share share;
  share.kept_plans = &b.kept;
  share.gate = [&](const pixel_source& source) -> unsigned {
    if (b.workers == 1) return UINT_MAX;
    if (image_memory(source, b.settings, b.palette, true) <= memory_policy::batch_shared_image_bytes) {
      beside.lock();
      return 1;
    }
    alone.lock();
    return UINT_MAX;
  };
  dither_image(b.settings, input, out.stream, b.palette, &share);
  std::string extension(settings_extension(b.settings));
  if (extension.empty()) extension = written_extension(first_bytes(out.stream));
  out.close();
  const std::string path = path_in(b.dir, b.stems[index] + "." + extension);
  std::error_code error;
  std::filesystem::rename(out.path, path, error);
  if (error) pm_error("cannot write %s: %s", path.c_str(), error.message().c_str());
  out.renamed = true;
}

// The reports of the images, printed in input order as soon as every one
// before them is done.
struct report_queue {
  std::mutex lock;
  std::vector<std::optional<std::string>> reports;
  std::vector<bool> done;
  std::size_t printed = 0;
  bool failed = false;

  void finish(std::size_t index, std::optional<std::string> report) {
    const std::lock_guard<std::mutex> hold(lock);
    reports[index] = std::move(report);
    done[index] = true;
    for (; printed < done.size() && done[printed]; ++printed) {
      if (!reports[printed]) continue;
      failed = true;
      std::fprintf(stderr, "%s\n", reports[printed]->c_str());
      std::fflush(stderr);
    }
  }
};

}  // namespace

int run_batch(const run_settings& settings, const std::string& dir, const std::vector<std::string>& inputs,
              const dither_palette* palette) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(dir, error);
  if (error && error != std::errc::no_such_file_or_directory) {
    pm_error("-batch %s: %s", dir.c_str(), error.message().c_str());
  }
  if (!std::filesystem::exists(status)) pm_error("-batch %s: %s", dir.c_str(), std::strerror(ENOENT));
  if (!std::filesystem::is_directory(status)) pm_error("-batch %s: %s", dir.c_str(), std::strerror(ENOTDIR));
  std::vector<std::string> stems;
  for (const std::string& name : inputs) {
    if (name == "-") pm_error("-batch: the inputs are files; standard input (-) cannot be one");
    stems.push_back(output_stem(name));
    if (stems.back().empty()) pm_error("-batch: %s: no file name to name its output by", name.c_str());
  }
  if (const auto repeat = repeated_stem(stems)) {
    pm_error("-batch: %s and %s would both be written as %s", inputs[repeat->first].c_str(),
             inputs[repeat->second].c_str(), stems[repeat->first].c_str());
  }
  batch b{settings, dir, inputs, stems, palette, 1, {}, {}};
  check_settings(settings, palette, b.kept);
  // The matrix is listed once, for every image.
  if (debug_flag) {
    fill_threshold_rows(matrix_side);
    list_threshold_matrix();
    debug_flag = false;
  }
  const unsigned asked = settings.threads == 0 ? usable_cpus() : std::min(settings.threads, largest_threads);
  // One image alone takes all the threads it is given.
  b.workers = static_cast<unsigned>(std::min<std::size_t>(std::max(1u, asked), inputs.size()));
  report_queue queue;
  queue.reports.resize(inputs.size());
  queue.done.assign(inputs.size(), false);
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i = next++; i < inputs.size(); i = next++) {
      std::optional<std::string> report;
      try {
        write_image(b, i);
      } catch (const pm_failure& failure) {
        report = named_report(failure.line, inputs[i]);
      } catch (const std::bad_alloc&) {
        report = named_report("out of memory", inputs[i]);
      }
      queue.finish(i, std::move(report));
    }
  };
  std::vector<std::thread> threads;
  for (unsigned w = 1; w < b.workers && w < inputs.size(); ++w) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer workers: the same outputs
    }
  }
  work();
  for (std::thread& thread : threads) thread.join();
  return queue.failed ? 1 : 0;
}
