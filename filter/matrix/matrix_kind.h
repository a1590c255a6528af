// Which thresholds the matrix holds.
#pragma once

// Bayer's ordered thresholds, or blue noise made by void and cluster.
enum class matrix_kind { ordered, blue_noise };
