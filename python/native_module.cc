// cubedither._native: plans and dithers over the C library, for the
// Python package's own layer (cubedither/__init__.py). Arrays are read in
// place where their rows' pixels lie packed; the library works with the
// interpreter's lock released.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cubedither.h"

namespace py = pybind11;

namespace {

// The exception class that settings, images and palettes raise with the
// library's one-line report; MemoryError for memory. The module holds it
// for the interpreter's life.
PyObject* error_class = nullptr;

// The library's last report is copied before anything else runs. A memory status becomes
// std::bad_alloc, which pybind11 raises as MemoryError. Every other status sets error_class with
// the copied report and leaves through error_already_set.
[[noreturn]] void raise_failure(cubedither_status status) {
  const std::string message = cubedither_last_error();
  if (status == CUBEDITHER_ERROR_MEMORY) throw std::bad_alloc();
  PyErr_SetString(error_class, message.c_str());
  throw py::error_already_set();
}

// Any status but CUBEDITHER_OK raises, so callers go on only after a success.
void check(cubedither_status status) {
  if (status != CUBEDITHER_OK) raise_failure(status);
}

// Owns one settings object while a plan is built. Construction raises if the library cannot make
// the object, and copying is deleted so the object is freed once.
struct settings_handle {
  cubedither_settings* settings = nullptr;
  settings_handle() { check(cubedither_settings_new(&settings)); }
  ~settings_handle() { cubedither_settings_free(settings); }
  settings_handle(const settings_handle&) = delete;
  settings_handle& operator=(const settings_handle&) = delete;
};

// An image the library can read: the array itself when each row's pixels
// lie packed in native byte order, else one packed copy of it.
struct image_view {
  py::array held;
  cubedither_image image{};
};

// True when the library can read the array in place. Samples within a pixel and pixels within a
// row must be adjacent, rows must not overlap, and the byte order must not be marked big-endian.
// The row stride may exceed a packed row, because the image carries its own stride. For example, a
// C-ordered 4 x 5 x 3 uint16 array has strides 30, 6 and 2.
bool rows_packed(const py::array& a) {
  const auto item = static_cast<py::ssize_t>(a.itemsize());
  return a.strides(2) == item && a.strides(1) == item * a.shape(2) &&
         a.strides(0) >= a.strides(1) * a.shape(1) && a.dtype().byteorder() != '>';
}

// Checks shape, sample type and emptiness first, and height and width must fit the library's
// 32-bit fields. A packed array is held as it is. Any other array is copied once into a C-ordered
// array of its own sample width. `held` keeps alive whichever array the pixel pointer points into.
image_view view_of(py::array a) {
  if (a.ndim() != 3 || (a.shape(2) != 3 && a.shape(2) != 4)) {
    throw py::value_error("cubedither: the image must be an array of height x width x 3 or 4 samples");
  }
  const char kind = a.dtype().kind();
  if (kind != 'u' || (a.itemsize() != 1 && a.itemsize() != 2)) {
    throw py::value_error("cubedither: the image's samples must be uint8 or uint16");
  }
  if (a.shape(0) == 0 || a.shape(1) == 0) throw py::value_error("cubedither: the image is empty");
  if (a.shape(0) > UINT32_MAX || a.shape(1) > UINT32_MAX) {
    throw py::value_error("cubedither: the image is too large");
  }
  image_view v;
  if (rows_packed(a)) {
    v.held = a;
  } else if (a.itemsize() == 1) {
    v.held = py::array_t<std::uint8_t, py::array::c_style | py::array::forcecast>::ensure(a);
  } else {
    v.held = py::array_t<std::uint16_t, py::array::c_style | py::array::forcecast>::ensure(a);
  }
  if (!v.held) throw py::error_already_set();
  v.image.pixels = v.held.data();
  v.image.height = static_cast<std::uint32_t>(v.held.shape(0));
  v.image.width = static_cast<std::uint32_t>(v.held.shape(1));
  v.image.channels = static_cast<std::uint32_t>(v.held.shape(2));
  v.image.stride = static_cast<std::size_t>(v.held.strides(0));
  v.image.bits = v.held.itemsize() == 1 ? 8 : 16;
  v.image.maxval = 0;
  return v;
}

// Output arrays take 1 byte a sample when asked for 1, and 2 bytes for any other count.
py::array new_array(unsigned sample_bytes, std::vector<py::ssize_t> shape) {
  if (sample_bytes == 1) return py::array_t<std::uint8_t>(shape);
  return py::array_t<std::uint16_t>(shape);
}

// Wraps one library plan. The settings are applied in order, the plan is made and used with the
// interpreter's lock released, and the plan is freed with the object.
class plan {
 public:
  // `settings`: the command line's names (without "-") and values, None
  // for the options that take none, in the order they are given.
  explicit plan(const std::vector<std::pair<std::string, std::optional<std::string>>>& settings) {
    settings_handle s;
    for (const auto& [name, value] : settings) {
      // Each setting is checked as it is set, so the first refused one raises before any plan is
      // made.
      check(cubedither_set(s.settings, name.c_str(), value ? value->c_str() : nullptr));
    }
    cubedither_status status;
    {
      // Only the library call runs unlocked. The status is checked after the lock is taken back,
      // because raising needs the lock.
      py::gil_scoped_release unlocked;
      status = cubedither_plan_new(s.settings, &plan_);
    }
    check(status);
  }
  ~plan() { cubedither_plan_free(plan_); }
  plan(const plan&) = delete;
  plan& operator=(const plan&) = delete;

  std::size_t color_count() const { return cubedither_plan_color_count(plan_); }
  bool indexed() const { return cubedither_plan_indexed(plan_) != 0; }
  std::uint32_t maxval() const { return cubedither_plan_maxval(plan_); }

  // The colour table, color_count x 3 samples at maxval.
  py::array colors() const {
    const std::size_t count = color_count();
    // The table is made at the reported count and filled in place. The count is passed so the
    // library knows how much room the table has.
    py::array_t<std::uint16_t> table({static_cast<py::ssize_t>(count), py::ssize_t{3}});
    check(cubedither_plan_colors(plan_, table.mutable_data(), count));
    return table;
  }

  py::array indexes(py::array image) const {
    const image_view v = view_of(std::move(image));
    const unsigned bytes = cubedither_plan_index_bytes(plan_);
    // An index width of 0 means the colours cannot be indexed, so the caller is pointed to the
    // colour table instead.
    if (bytes == 0) {
      throw py::value_error("cubedither: the plan's colours are too many to index; ask for its colours");
    }
    // One index per pixel, height x width, each of the plan's index width.
    py::array out = new_array(bytes, {v.image.height, v.image.width});
    run(cubedither_dither_indexes, v, out.mutable_data(), static_cast<std::size_t>(out.nbytes()));
    return out;
  }

  py::array colors_of(py::array image) const {
    const image_view v = view_of(std::move(image));
    py::array out = new_array(cubedither_plan_sample_bytes(plan_), {v.image.height, v.image.width, 3});
    run(cubedither_dither_colors, v, out.mutable_data(), static_cast<std::size_t>(out.nbytes()));
    return out;
  }

  py::bytes raw(py::array image) const {
    const image_view v = view_of(std::move(image));
    // A size of 0 marks results that cannot be packed.
    const std::size_t size = cubedither_raw_size(plan_, v.image.width, v.image.height);
    if (size == 0) {
      // The library's own report of why it cannot pack.
      check(cubedither_dither_raw(plan_, &v.image, nullptr, 0));
      throw py::value_error("cubedither: this plan's results cannot be packed");
    }
    // No bytes object can be longer than PY_SSIZE_T_MAX, so a larger size is reported as a memory
    // failure before anything is allocated.
    if (size > static_cast<std::size_t>(PY_SSIZE_T_MAX)) throw std::bad_alloc();
    // The bytes object is made uninitialised and filled in place by the library. reinterpret_steal
    // takes its one reference, so the object is released if run raises.
    PyObject* bytes = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size));
    if (bytes == nullptr) throw py::error_already_set();
    auto result = py::reinterpret_steal<py::bytes>(bytes);
    run(cubedither_dither_raw, v, PyBytes_AS_STRING(bytes), size);
    return result;
  }

 private:
  using dither_call = cubedither_status (*)(const cubedither_plan*, const cubedither_image*, void*,
                                            std::size_t);

  // All three dither calls share one signature, so one routine releases the lock, makes the call
  // and checks the status.
  void run(dither_call call, const image_view& v, void* out, std::size_t out_size) const {
    cubedither_status status;
    {
      py::gil_scoped_release unlocked;
      status = call(plan_, &v.image, out, out_size);
    }
    check(status);
  }

  cubedither_plan* plan_ = nullptr;
};

}  // namespace

// The exception class derives from ValueError, so code catching ValueError also catches the
// library's reports. It is made before the Plan class is registered, so error_class is set before
// any plan can raise. The module attribute borrows its own reference, while error_class keeps the
// one that was created.
PYBIND11_MODULE(_native, m) {
  m.doc() = "cubedither's C library: plans and dithers";
  error_class = PyErr_NewExceptionWithDoc(
      "cubedither.Error", "A setting, image or palette the library refuses, with its one-line report.",
      PyExc_ValueError, nullptr);
  if (error_class == nullptr) throw py::error_already_set();
  m.attr("Error") = py::reinterpret_borrow<py::object>(error_class);
  m.attr("library_version") = cubedither_version();
  py::class_<plan>(m, "Plan")
      .def(py::init<const std::vector<std::pair<std::string, std::optional<std::string>>>&>())
      .def_property_readonly("color_count", &plan::color_count)
      .def_property_readonly("indexed", &plan::indexed)
      .def_property_readonly("maxval", &plan::maxval)
      .def_property_readonly("colors", &plan::colors)
      .def("indexes", &plan::indexes)
      .def("colors_of", &plan::colors_of)
      .def("raw", &plan::raw);
}
