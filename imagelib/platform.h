// What differs between the platforms the library runs on.
#pragma once

// Puts standard input, output and error in binary mode (no newline
// translation) where the platform has a text mode.
void set_binary_streams();

// The path separators of the platform's file names.
const char* path_separators();
