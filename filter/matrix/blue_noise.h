// Blue-noise threshold matrices by the void-and-cluster method.
#pragma once

#include <cstdint>
#include <vector>

// The blue-noise matrix of side 2^power (power 1 to 8), row after row:
// every value from 0 to side² − 1 once. Made by void-and-cluster on the
// torus with a Gaussian of sigma 1.5 (blue_noise_sigma) and integer
// energies, from a fixed seed, so it is the same on every platform.
std::vector<std::uint32_t> blue_noise_matrix(std::uint32_t power);

constexpr double blue_noise_sigma = 1.5;
constexpr std::uint32_t largest_blue_noise_power = 8;
